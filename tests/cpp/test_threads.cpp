#include "unit.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

TEST(warning_stream_discards_on_workers_even_with_one_thread) {
  std::ostream& main_stream = quorvex::arma_warning_stream();
  CHECK(main_stream.good());
  CHECK(!quorvex::on_worker_thread());
  for (int n : {1, 4}) {
    std::vector<unsigned char> silent(n, 1);
#pragma omp parallel num_threads(n)
    {
      std::ostream& s = quorvex::arma_warning_stream();
      s << "must not reach R from a worker";
      const int k = omp_get_thread_num();
      if (&s == &main_stream || s.good() || !quorvex::on_worker_thread()) silent[k] = 0;
    }
    for (int k = 0; k < n; ++k) CHECK_EQ(int(silent[k]), 1);
  }
}

TEST(thread_count_rule) {
  const int fallback = std::max(1, omp_get_max_threads() - 1);
  CHECK_EQ(quorvex::thread_count(0), fallback);
  CHECK_EQ(quorvex::thread_count(-5), fallback);
  CHECK_EQ(quorvex::thread_count(3), 3);
  CHECK_EQ(quorvex::thread_count(100000), 1024);
  CHECK_EQ(quorvex::thread_count(8, 3), 3);
  CHECK_EQ(quorvex::thread_count(2, 10), 2);
}

TEST(slice_view_of_a_const_cube_is_read_only) {
  arma::cube cube(2, 2, 3);
  for (arma::uword i = 0; i < cube.n_elem; ++i) cube(i) = static_cast<double>(i);
  const arma::cube& cc = cube;
  using View = decltype(quorvex::slice_view(cc, 1));
  static_assert(std::is_const<View>::value, "the view is returned as a const value");
  static_assert(!std::is_constructible<arma::mat&, View>::value, "no non-const reference binds to it");
  static_assert(!std::is_constructible<arma::mat&&, View>::value, "no rvalue reference binds to it");
  static_assert(!std::is_move_constructible<quorvex::ConstSliceView>::value, "no second view of it");

  // A binding by value copies; a const reference reads the cube in place.
  arma::mat copy = quorvex::slice_view(cc, 1);
  copy(0, 0) = -1.0;
  CHECK_EQ(cube(0, 0, 1), 4.0);
  const arma::mat& in_place = quorvex::slice_view(cc, 1);
  CHECK(in_place.memptr() == cube.slice_memptr(1));
  CHECK_EQ(in_place(1, 1), 7.0);
  const arma::mat product = quorvex::slice_view(cc, 2) * arma::mat(2, 1, arma::fill::ones);
  CHECK_EQ(product(0), 8.0 + 10.0);
  const arma::mat expression = 2.0 * quorvex::slice_view(cc, 0) - quorvex::slice_view(cc, 1) % -quorvex::slice_view(cc, 2);
  CHECK_EQ(expression(1, 0), 2.0 * 1.0 + 5.0 * 9.0);

  // The view of a non-const cube writes through.
  arma::mat writable = quorvex::slice_view(cube, 0);
  writable(1, 0) = 42.0;
  CHECK_EQ(cube(1, 0, 0), 42.0);
}

TEST(dimensions_from_user_integers_refuse_negative_and_oversized_values) {
  const std::string mat_error = "Mat::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD";
  const std::string cube_error = "Cube::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD";
  CHECK_EQ(quorvex::mat_dim(0), 0u);
  CHECK_EQ(quorvex::cube_dim(4294967295LL), 4294967295u);
  CHECK_EQ(unit::message_of([] { quorvex::mat_dim(-1); }), mat_error);
  CHECK_EQ(unit::message_of([] { quorvex::cube_dim(-4); }), cube_error);
  CHECK_EQ(unit::message_of([] { quorvex::mat_dim(4294967296LL); }), mat_error);
}

TEST(huge_page_blocks_are_whole_aligned_pages_and_vectors_keep_their_values) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t(1) << 21;
  for (const std::size_t bytes : {std::size_t(16), quorvex::kHugePageBlockBytes - 8, quorvex::kHugePageBlockBytes,
                                  kHugePage, 3 * kHugePage + 5}) {
    char* block = static_cast<char*>(quorvex::allocate_huge_pages(bytes));
#if defined(__linux__)
    if (bytes >= quorvex::kHugePageBlockBytes) CHECK_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePage, 0u);
#endif
    // Every byte asked for is the caller's: the first and last are written and read back.
    block[0] = 1;
    block[bytes - 1] = 2;
    CHECK_EQ(block[0] + block[bytes - 1], 3);
    quorvex::release_huge_pages(block, bytes);
  }
  // A vector grown across the threshold keeps its values, and a size beyond memory throws.
  quorvex::huge_page_vector<unsigned> codes;
  for (unsigned i = 0; i < 300000; ++i) codes.push_back(i * 7u);
  bool same = true;
  for (unsigned i = 0; i < 300000; ++i) same = same && codes[i] == i * 7u;
  CHECK(same);
  CHECK_EQ(unit::message_of([] { quorvex::HugePageAllocator<double>().allocate(std::size_t(-1) / 4); }),
           std::string(std::bad_alloc().what()));
}

TEST(side_by_side_jobs_run_once_each_with_job_zero_on_the_calling_thread_and_rethrow_in_job_order) {
  for (const quorvex::Team team : {quorvex::Team(4, true), quorvex::Team(4, false), quorvex::Team(2, true)}) {
    std::vector<int> runs(5, 0), thread_of(5, -1);
    std::vector<std::function<void()>> jobs;
    for (int j = 0; j < 5; ++j)
      jobs.push_back([&, j] {
        ++runs[j];
        thread_of[j] = omp_get_thread_num();
        if (j == 2 || j == 4) throw std::runtime_error("job " + std::to_string(j));
      });
    // Every job runs although two throw; the first in job order is the one rethrown.
    CHECK_EQ(unit::message_of([&] { quorvex::run_side_by_side(team, jobs); }), std::string("job 2"));
    for (int j = 0; j < 5; ++j) CHECK_EQ(runs[j], 1);
    CHECK_EQ(thread_of[0], 0);
    if (team.active)
      for (int j = 0; j < 5; ++j) CHECK_EQ(thread_of[j], j % team.threads);
  }
  CHECK_EQ(unit::message_of([] { quorvex::run_side_by_side(quorvex::Team(3, true), {}); }), std::string());
}

TEST(preparing_pages_for_first_writes_never_changes_what_they_hold) {
  // Blocks without a whole page, with 4 KB pages only, and with whole 2 MB pages inside, each starting
  // off a page boundary: the values before, inside and after the block stay as written.
  for (const std::size_t doubles : {std::size_t(3), std::size_t(1000), std::size_t(300000), std::size_t(700001)}) {
    std::vector<double> memory(doubles + 64);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = 0.5 * static_cast<double>(i) - 7.0;
    quorvex::prepare_fresh_pages(memory.data() + 3, doubles * sizeof(double));
    bool same = true;
    for (std::size_t i = 0; i < memory.size(); ++i) same = same && memory[i] == 0.5 * static_cast<double>(i) - 7.0;
    CHECK(same);
  }
  // A fresh store prepared and then written holds what was written.
  arma::mat store = quorvex::unfilled_mat(1000, 700);
  for (arma::uword i = 0; i < store.n_elem; ++i) store(i) = static_cast<double>(i % 977);
  CHECK_EQ(store(123456), static_cast<double>(123456 % 977));
  CHECK_EQ(store(store.n_elem - 1), static_cast<double>((store.n_elem - 1) % 977));
}

TEST(views_of_a_huge_page_block_moved_into_empty_matrices_keep_its_memory) {
  // The panel design's columns are views of one block, moved into default-constructed matrices: the
  // move must take over the view, not copy it into memory of its own.
  quorvex::HugePageBlock<double> block;
  double* const data = quorvex::huge_page_block_data(block, 3 * 200000);
  arma::mat two;
  arma::vec one;
  two = arma::mat(data, 200000, 2, false, true);
  one = arma::vec(data + 400000, 200000, false, true);
  CHECK(two.memptr() == data);
  CHECK(one.memptr() == data + 400000);
  two(199999, 1) = 4.0;
  one(0) = 5.0;
  CHECK_EQ(data[399999], 4.0);
  CHECK_EQ(data[400000], 5.0);
  // The block grows only when asked for more than it holds.
  CHECK(quorvex::huge_page_block_data(block, 1000) == data);
}
