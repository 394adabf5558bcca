/*
 * Tests the proxy routines against hand-built cases and R: the shock series from fGetShock_cpp on
 * R's thread and inside OpenMP loops, completing an impact matrix from one column, Wold-response
 * gradients checked by finite differences of an R recursion, the slope block of the joint
 * covariance checked against an HC0 sandwich built in R, the Acklam quantile checked against
 * qnorm, and the instrument-variation check. The helper console_output_of points file descriptors
 * 1 and 2 at a temporary file, so a test can require that code run on workers printed nothing.
 * Exact message strings are compared, so changing any library message breaks these tests.
 */
#include "unit.h"
#include "core/core.h"
#include "proxy/proxy.h"

#include <cstdio>
#include <unistd.h>

#include <Rmath.h>

namespace {

// Runs f with the process's stdout and stderr sent to a temporary file; returns what was written.
std::string console_output_of(const std::function<void()>& f) {
  // Flush first so that text buffered before the capture is not counted as output of f.
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  // Keep duplicates of the real descriptors so they can be put back after f returns.
  const int saved_out = dup(1), saved_err = dup(2);
  // Both streams share one sink, so the returned text interleaves stdout and stderr in write
  // order.
  dup2(fileno(sink), 1);
  dup2(fileno(sink), 2);
  f();
  // Flush again before restoring, or text that f left in the stdio buffers would reach the real
  // console instead of the sink.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  // The duplicates are no longer needed once restored; closing them keeps descriptors from piling
  // up over many captures.
  close(saved_out);
  close(saved_err);
  std::string text;
  // Writing left the position at the end of the file, so rewind before reading it back.
  std::rewind(sink);
  for (int ch = std::fgetc(sink); ch != EOF; ch = std::fgetc(sink)) text.push_back(static_cast<char>(ch));
  std::fclose(sink);
  return text;
}

// Builds X'X / (3n) from a 3n by n normal draw; with three times as many rows as columns the
// result is symmetric and, almost surely, positive definite.
arma::mat spd(arma::uword n, unsigned seed) {
  const arma::mat X = unit::randn(3 * n, n, seed);
  return X.t() * X / static_cast<double>(3 * n);
}

}  // namespace

// Each case is a way for the inputs to be bad; off R's thread every one must come back as a series
// of NaN or non-finite values, with no exception and no console text.
TEST(shock_series_on_a_worker_neither_prints_nor_throws) {
  const arma::mat U = unit::randn(12, 3, 501);
  arma::mat U_nan = U;
  U_nan(4, 1) = arma::datum::nan;
  const arma::vec b = {0.5, -0.2, 0.9};
  arma::mat sigma_nan = spd(3, 502);
  sigma_nan(1, 1) = arma::datum::nan;
  // Residuals are held by pointer so that two cases can share U while the covariance and b vary.
  struct Case {
    const arma::mat* residuals;
    arma::mat sigma;
    arma::vec b;
  };
  const std::vector<Case> cases = {{&U, arma::zeros(3, 3), b},        // singular: approximate solve, 0 / 0
                                   {&U_nan, spd(3, 503), b},          // a NaN residual row
                                   {&U, spd(3, 504), b.head(2)},      // shapes do not conform
                                   {&U, sigma_nan, b},                // NaN covariance
                                   {&U, spd(2, 505), b}};             // covariance of the wrong size

  // On R's thread the singular covariance is reported: the capture below does see console text.
  CHECK(!console_output_of([&] { (void)fGetShock_cpp(U, arma::zeros(3, 3), b, 1.0, "unit"); }).empty());

  // The same cases run in a parallel region of one thread and then of four.
  for (int threads : {1, 4}) {
    std::vector<arma::vec> out(cases.size());
    // unsigned char rather than vector<bool>, whose packed bits would make writes to different k
    // from different threads touch the same byte.
    std::vector<unsigned char> threw(cases.size(), 0);
    const std::string printed = console_output_of([&] {
#pragma omp parallel for num_threads(threads) schedule(static)
      for (int k = 0; k < static_cast<int>(cases.size()); ++k) {
        try {
          // The label alternates between "unit" and "" with k, so both labels pass through the
          // worker path.
          out[k] = fGetShock_cpp(*cases[k].residuals, cases[k].sigma, cases[k].b, 1.0, k % 2 ? "unit" : "");
        } catch (...) {
          threw[k] = 1;
        }
      }
    });
    CHECK(printed.empty());
    for (size_t k = 0; k < cases.size(); ++k) {
      CHECK_EQ(int(threw[k]), 0);
      // Even a failed case returns one entry per residual row, here 12.
      CHECK_EQ(out[k].n_elem, U.n_rows);
    }
    // Expectations per case: the singular covariance gives NaN; the NaN in residual row 4 spoils
    // only entry 4; the mismatched b and the wrong-size covariance give NaN; the NaN covariance
    // leaves at least one entry non-finite.
    CHECK(out[0].has_nan());
    CHECK(std::isnan(out[1](4)) && std::isfinite(out[1](0)));
    CHECK(out[2].has_nan() && out[4].has_nan());
    CHECK(!out[3].is_finite());
  }
  // The same mismatch on R's thread is the library's error.
  CHECK_THROWS(fGetShock_cpp(U, spd(3, 504), b.head(2), 1.0, "unit"));
}

// Checks that the shock series does not depend on how b or the variables are scaled.
TEST(shock_series_on_a_worker_ignores_the_units_of_b_and_of_the_variables) {
  // The unit-variance series from b at any scale, and from variables in units D (residuals U D,
  // covariance D sigma D, impact D b), equals the series at the original units; nothing prints.
  const arma::mat U = unit::randn(30, 3, 521);
  const arma::mat sigma = spd(3, 522);
  const arma::vec b = {0.8, -0.3, 0.5};
  // x = sigma^-1 b, so U x has variance x' sigma x = b' sigma^-1 b; dividing by its square root
  // gives the unit-variance reference.
  const arma::vec x = arma::solve(sigma, b);
  const arma::vec ref = U * x / std::sqrt(arma::dot(b, x));
  // D rescales the second variable by 1e9 and the third by 1e-9.
  const arma::mat D = arma::diagmat(arma::vec{1.0, 1e9, 1e-9});
  struct Case {
    arma::mat residuals, sigma;
    arma::vec b;
  };
  // Scaling b by 1e155 makes b' sigma^-1 b of order 1e310, past the largest double, and scaling by
  // 1e-200 makes it of order 1e-400, below the smallest; the third case gives (D sigma D)^-1 D b =
  // D^-1 x, so U D D^-1 x = U x and the normaliser is unchanged.
  const std::vector<Case> cases = {{U, sigma, b * 1e155}, {U, sigma, b * 1e-200}, {U * D, D * sigma * D, D * b}};
  std::vector<arma::vec> out(cases.size());
  const std::string printed = console_output_of([&] {
#pragma omp parallel for num_threads(2) schedule(static)
    for (int k = 0; k < static_cast<int>(cases.size()); ++k)
      out[k] = fGetShock_cpp(cases[k].residuals, cases[k].sigma, cases[k].b, 1.0, "sd");
  });
  CHECK(printed.empty());
  // Every case must match the reference at the original scale to within 1e-10.
  for (const arma::vec& series : out) CHECK_ALL_NEAR(series, ref, 1e-10);
}

// Checks that the completed B factors sigma, that its first column is b1 scaled to a unit-variance
// shock, and that only the direction of b1 matters.
TEST(completion_reproduces_sigma_and_depends_on_the_direction_of_b1_only) {
  const arma::mat sigma = spd(4, 511);
  const arma::vec b1 = {0.7, -0.4, 0.2, 1.1};
  const arma::mat B = fCompleteB_cpp(b1, sigma);
  // B B' must reproduce sigma, whatever the other columns are.
  CHECK_ALL_NEAR(arma::mat(B * B.t()), sigma, 1e-12);
  // The first column is b1 divided by sqrt(b1' sigma^-1 b1), the same normaliser the shock series
  // uses.
  const double scale = std::sqrt(arma::dot(b1, arma::solve(sigma, b1)));
  CHECK_ALL_NEAR(arma::vec(B.col(0)), arma::vec(b1 / scale), 1e-12);
  // A positive rescaling of b1, here by 37.5, must leave every column unchanged.
  CHECK_ALL_NEAR(fCompleteB_cpp(37.5 * b1, sigma), B, 1e-12);
  // Flipping the sign of b1 flips only the first column; columns 1 to 3 stay as they were.
  const arma::mat neg = fCompleteB_cpp(-b1, sigma);
  CHECK_ALL_NEAR(arma::vec(neg.col(0)), arma::vec(-B.col(0)), 1e-12);
  CHECK_ALL_NEAR(arma::mat(neg.cols(1, 3)), arma::mat(B.cols(1, 3)), 1e-12);

  // A 1 by 1 case by hand: sigma = 2.25, b1 = -3, so the scale is sqrt(9 / 2.25) = 2 and the
  // column is -3 / 2 = -1.5.
  const arma::mat one = fCompleteB_cpp(arma::vec(1, arma::fill::value(-3.0)), arma::mat(1, 1, arma::fill::value(2.25)));
  CHECK_NEAR(one(0, 0), -1.5, 1e-15);

  CHECK_EQ(unit::message_of([&] { fCompleteB_cpp(arma::zeros(4), sigma); }),
           std::string("The IV-identified impact column is numerically zero."));
  // An empty b1 with an empty sigma gives the zero-column message rather than a dimension error.
  CHECK_EQ(unit::message_of([&] { fCompleteB_cpp(arma::vec(), arma::mat()); }),
           std::string("The IV-identified impact column is numerically zero."));
  // Copying row and column 2 into row and column 3 makes sigma exactly singular.
  arma::mat singular = sigma;
  singular.row(3) = singular.row(2);
  singular.col(3) = singular.col(2);
  CHECK_EQ(unit::message_of([&] { fCompleteB_cpp(b1, singular); }),
           std::string("The reduced-form covariance matrix is not positive definite."));
  // A length-3 b1 against a 4 by 4 sigma is a dimension error.
  CHECK_EQ(unit::message_of([&] { fCompleteB_cpp(b1.head(3), sigma); }),
           std::string("b1 and sigma have incompatible dimensions."));
}

// Checks the analytic derivatives of the Wold responses with respect to every element of A against
// central differences of a plain R recursion.
TEST(response_gradients_match_finite_differences_of_an_R_wold_recursion) {
  const int N = 2, p = 2, H = 4;
  const arma::mat A = {{0.5, 0.1, -0.2, 0.05}, {0.3, 0.4, 0.1, -0.15}};  // [A_1 A_2]
  arma::cube Psi, G;
  // The recursion takes A transposed, while the gradient routine takes A as [A_1 A_2].
  fWoldIRF_into_cpp(A.t(), 0, p, H, Psi);
  fMSWIRFGradients_cpp(A, Psi, p, H, N, G);
  // Rows are the N^2 = 4 entries of vec(Psi_h), columns are the N^2 p = 8 entries of vec(A), and
  // slices are horizons 0 to H = 4.
  CHECK_EQ(G.n_rows, 4u);
  CHECK_EQ(G.n_cols, 8u);
  CHECK_EQ(G.n_slices, 5u);
  // Psi_0 is the identity whatever A is, so its gradient is zero.
  CHECK(arma::all(arma::vectorise(G.slice(0)) == 0.0));
  // Psi_1 = A_1, whose entries are the first four of vec(A) in column-major order, so its gradient
  // is the identity on those columns and zero on A_2.
  arma::mat slice1(4, 8, arma::fill::zeros);
  slice1.cols(0, 3) = arma::eye(4, 4);
  CHECK_ALL_NEAR(G.slice(1), slice1, 0.0);

  // The R reference computes Psi_h = sum over j up to min(p, h) of A_j Psi_(h-j), starting from
  // Psi_0 = I.
  unit::r_eval(
      "wold_r <- function(A, p, H) { N <- nrow(A); out <- array(0, c(N, N, H + 1)); out[, , 1] <- diag(N);"
      "  for (h in seq_len(H)) for (j in seq_len(min(p, h)))"
      "    out[, , h + 1] <- out[, , h + 1] + A[, (j - 1) * N + 1:N] %*% out[, , h - j + 1];"
      "  out }");
  // The unperturbed A lives in R's global environment as A0.
  Rcpp::Environment::global_env()["A0"] = A;
  // The R strings write the perturbation as the literal 1e-6; it must match step, which divides
  // the difference.
  const double step = 1e-6;
  for (arma::uword c = 0; c < A.n_elem; ++c) {
    // R indexes vec(A0) from one, so element c of the C++ loop is A0[c + 1].
    const std::string shift = "A0[" + std::to_string(c + 1) + "] <- A0[" + std::to_string(c + 1) + "] + ";
    // local() works on a copy, so A0 in the global environment stays unperturbed between
    // evaluations.
    const arma::cube up = Rcpp::as<arma::cube>(
        unit::r_eval("local({ A0 <- A0; " + shift + "1e-6; wold_r(A0, 2, 4) })"));
    const arma::cube down = Rcpp::as<arma::cube>(
        unit::r_eval("local({ A0 <- A0; " + shift + "-1e-6; wold_r(A0, 2, 4) })"));
    for (int h = 0; h <= H; ++h) {
      // A central difference with a step of 1e-6 has truncation error of order 1e-12 and rounding
      // error of order 1e-10, well inside the 1e-8 tolerance.
      const arma::vec fd = arma::vectorise(up.slice(h) - down.slice(h)) / (2 * step);
      CHECK_ALL_NEAR(arma::vec(G.slice(h).col(c)), fd, 1e-8);
    }
  }
  // The package's recursion gives the same responses as the R one.
  CHECK_ALL_NEAR(Psi, Rcpp::as<arma::cube>(unit::r_eval("wold_r(A0, 2, 4)")), 1e-14);
}

// Checks that, with no lags asked for, the slope block of the joint covariance equals the
// heteroskedasticity-robust (HC0) sandwich computed in R.
TEST(slope_block_of_the_joint_covariance_is_the_white_sandwich_without_lags) {
  // The R code simulates a VAR(1) whose second shock has a variance driven by the lagged first
  // variable, fits it by OLS with an intercept, builds a proxy from the first residual plus noise,
  // and forms bread-meat-bread for each equation.
  unit::r_eval(
      "set.seed(77); T <- 120; y <- matrix(0, T, 2);"
      "for (t in 2:T) y[t, ] <- c(0.5, 0.2) * y[t - 1, ] + rnorm(2) * c(1, 1 + abs(y[t - 1, 1]));"
      "X <- cbind(1, y[-T, ]); Y <- y[-1, ]; U <- Y - X %*% solve(crossprod(X), crossprod(X, Y));"
      "z <- U[, 1] + rnorm(T - 1); bread <- solve(crossprod(X));"
      "hc0 <- lapply(1:2, function(i) bread %*% crossprod(X * U[, i]) %*% bread)");
  const arma::mat X = Rcpp::as<arma::mat>(unit::r_eval("X"));
  const arma::mat U = Rcpp::as<arma::mat>(unit::r_eval("U"));
  const arma::mat Z = Rcpp::as<arma::mat>(unit::r_eval("matrix(z)"));
  arma::mat W;
  // The residuals go in transposed, one row per variable.
  fMSWJointCovariance_cpp(1, X, Z, U.t(), 0, W);
  CHECK_EQ(W.n_rows, 6u);
  // W must be symmetric to rounding.
  CHECK_ALL_NEAR(W, arma::mat(W.t()), 1e-12);
  // HC0 estimates the covariance of the slopes themselves; W is on the scale of m times that, so
  // the R matrices are multiplied by the number of rows.
  const double m = static_cast<double>(X.n_rows);
  for (arma::uword i = 0; i < 2; ++i) {
    // vec(A) holds the slope of regressor 1 + c in equation i at i + 2 c.
    const arma::mat hc0 = Rcpp::as<arma::mat>(unit::r_eval("hc0[[" + std::to_string(i + 1) + "]][-1, -1]"));
    const arma::uvec idx = {i, i + 2};
    CHECK_ALL_NEAR(arma::mat(W.submat(idx, idx)), arma::mat(m * hc0), 1e-9);
  }
  // Two rows cannot support three regressors, so inverting the singular cross-product fails and
  // Armadillo's own message propagates.
  CHECK_EQ(unit::message_of([&] {
             arma::mat W2;
             fMSWJointCovariance_cpp(1, arma::mat(X.head_rows(2)), arma::mat(Z.head_rows(2)),
                                     arma::mat(U.head_rows(2).t()), 0, W2);
           }),
           std::string("inv_sympd(): matrix is singular or not positive definite"));
}

// Compares the Acklam approximation with R's qnorm across both tails and the centre; 0.02425 and
// 0.97575 are where the central formula begins and ends.
TEST(acklam_quantile_is_within_its_relative_error_of_the_normal_quantile) {
  for (double q : {1e-10, 0.001, 0.01, 0.02425, 0.05, 0.3, 0.5, 0.7, 0.95, 0.975, 0.97575, 0.99, 0.9995}) {
    const double exact = R::qnorm(q, 0.0, 1.0, 1, 0);
    const double z = fAcklamQuantile_cpp(q);
    // Outside the central region the tail formula runs on min(q, 1 - q): the square is what counts.
    CHECK_NEAR(z * z, exact * exact, 2.5e-9 * exact * exact + 1e-15);
    // Inside the central region the value itself, sign included, must match to a relative 1.2e-9.
    if (q >= 0.02425 && q <= 0.97575) CHECK_NEAR(z, exact, 1.2e-9 * std::fabs(exact) + 1e-15);
  }
}

// Checks that an instrument column is judged zero or constant relative to its own magnitude, and
// that a non-finite column is passed over.
TEST(instrument_check_judges_each_finite_column_against_its_own_scale) {
  // The helper returns the text of the exception raised for Z, compared below with the empty
  // string when the check passes.
  const auto message = [](const arma::mat& Z, bool centred) {
    return unit::message_of([&] { fRequireInstrumentVariation_cpp(Z, centred, "f"); });
  };
  const std::string zero = "f: instrument column 2 is zero in every row used; it carries no information.";
  const std::string constant =
      "f: instrument column 2 is constant over the rows used; beside an intercept it carries no information.";
  const arma::vec event = {0.0, 1.0, 0.0, 0.0, 1.0};
  // Scales from 1e-200 to 1e200 show that the verdict uses no fixed absolute threshold.
  for (double scale : {1e-200, 1.0, 1e200}) {
    const arma::mat varying = arma::join_rows(event * scale, event * -scale);
    CHECK_EQ(message(varying, true), std::string(""));
    // A constant non-zero column fails only when the check is told the data are centred, that is,
    // beside an intercept.
    CHECK_EQ(message(arma::join_rows(event, arma::vec(5, arma::fill::value(-3.0 * scale))), true), constant);
    CHECK_EQ(message(arma::join_rows(event, arma::vec(5, arma::fill::value(-3.0 * scale))), false), std::string(""));
  }
  // A column with a non-finite value is the caller's to report; the columns after it are still judged.
  arma::mat Z = arma::join_rows(event, arma::zeros<arma::vec>(5));
  Z(3, 0) = arma::datum::nan;
  CHECK_EQ(message(Z, false), zero);
  Z(3, 0) = arma::datum::inf;
  // With inf instead of NaN and centred set, the all-zero column is still reported as zero, not as
  // constant.
  CHECK_EQ(message(Z, true), zero);
}
