/*
 * Converts a VARResult to an R list with fVARResultToList and back with fVARResultFromList_cpp: a
 * round trip must reproduce the fields exactly, missing sigma and exogenous count come back empty
 * and 0, and unknown or reordered elements are tolerated. Malformed lists must fail with the
 * binding library's own texts, and the exogenous-argument checks with their fixed messages.
 */
#include "unit.h"
#include "core/core.h"

#include <string>

namespace {

// Gives the message fVARResultFromList_cpp throws for list, or an empty string when it parses.
std::string error_of(const Rcpp::List& list) {
  try {
    fVARResultFromList_cpp(list);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A fitted VAR with p = 2 and c = 1 on 2 series, the base from which the malformed variants are
// built.
Rcpp::List example_list() {
  arma::mat y = unit::randn(30, 2, 21);
  return fVARResultToList(fVAR_cpp(y, 2, 1));
}

}  // namespace

TEST(var_list_round_trip_reproduces_the_estimate) {
  arma::mat y = unit::randn(40, 3, 22);
  arma::mat e = unit::randn(40, 1, 23);
  VARResult est = fVAR_cpp(y, 2, 1, &e);
  VARResult back = fVARResultFromList_cpp(fVARResultToList(est));
  CHECK_ALL_NEAR(back.beta, est.beta, 0.0);
  CHECK_ALL_NEAR(back.residuals, est.residuals, 0.0);
  CHECK_ALL_NEAR(back.sigma, est.sigma, 0.0);
  CHECK_EQ(back.p, 2);
  CHECK_EQ(back.c, 1);
  CHECK_EQ(back.n_exog, 1);
  CHECK(back.full_rank);
}

TEST(var_list_optional_elements_and_extra_or_reordered_ones) {
  Rcpp::List full = example_list();
  // Only c, residuals, p and beta, out of order, with an unknown extra element and p given as the
  // double 2.0.
  Rcpp::List minimal = Rcpp::List::create(
      Rcpp::Named("c") = full["c"], Rcpp::Named("extra") = Rcpp::CharacterVector::create("x"),
      Rcpp::Named("residuals") = full["residuals"], Rcpp::Named("p") = 2.0,
      Rcpp::Named("beta") = full["beta"]);
  VARResult r = fVARResultFromList_cpp(minimal);
  CHECK_EQ(r.sigma.n_elem, 0u);
  CHECK_EQ(r.n_exog, 0);
  CHECK_EQ(r.p, 2);
  CHECK_EQ(r.c, 1);
  // beta has 1 + 2 * 2 = 5 rows: the constant and two lag blocks of the 2 series.
  CHECK_EQ(r.beta.n_rows, 5u);
}

TEST(var_list_malformed_elements_fail_with_binding_library_texts) {
  Rcpp::List full = example_list();
  Rcpp::List no_c = Rcpp::List::create(Rcpp::Named("beta") = full["beta"],
                                       Rcpp::Named("residuals") = full["residuals"],
                                       Rcpp::Named("p") = full["p"]);
  CHECK_EQ(error_of(no_c), std::string("Index out of bounds: [index='c']."));
  Rcpp::List unnamed = Rcpp::List::create(full["beta"], full["residuals"]);
  CHECK_EQ(error_of(unnamed), std::string("Object was created without names."));
  // clone makes a deep copy, so altering p leaves full intact for the next variant.
  Rcpp::List long_p = Rcpp::clone(full);
  long_p["p"] = Rcpp::IntegerVector::create(1, 2);
  CHECK_EQ(error_of(long_p), std::string("Expecting a single value: [extent=2]."));
  Rcpp::List vector_beta = Rcpp::clone(full);
  vector_beta["beta"] = Rcpp::NumericVector::create(1, 2, 3);
  CHECK_EQ(error_of(vector_beta), std::string("Not a matrix."));
}

TEST(exogenous_argument_checks) {
  auto message = [](auto&& f) -> std::string {
    try { f(); } catch (const std::exception& e) { return e.what(); }
    return "";
  };
  // fCheckExogArg_cpp compares the count stored with the VAR against whether exog is passed; a
  // count of -1 with no exog and 2 with exog both pass silently.
  CHECK_EQ(message([] { fCheckExogArg_cpp(1, false); }),
           std::string("Original VAR used exogenous variables. You must provide the 'exog' parameter."));
  CHECK_EQ(message([] { fCheckExogArg_cpp(0, true); }),
           std::string("Original VAR did not use exogenous variables. Do not provide the 'exog' parameter."));
  CHECK_EQ(message([] { fCheckExogArg_cpp(-1, false); }), std::string(""));
  CHECK_EQ(message([] { fCheckExogArg_cpp(2, true); }), std::string(""));
  CHECK_EQ(message([] { fRequireNoExog_cpp(2, "fMSW"); }),
           std::string("fMSW does not support VARs with exogenous variables."));
  CHECK_EQ(message([] { fRequireNoExog_cpp(0, "fMSW"); }), std::string(""));
}
