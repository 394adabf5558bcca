#include "unit.h"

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
