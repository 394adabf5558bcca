/*
 * Tests how fNarrativePrep_cpp turns 1-based restriction vectors into a NarrativeRestrictions
 * record, and how fNarrativeWeight_cpp and fNarrativeCheck_cpp then use that record. The cases
 * cover shared periods, the unit weight when nothing is drawn, and a false check on a degenerate
 * impact matrix.
 */
#include "unit.h"
#include "identification/narrative.h"

TEST(narrative_periods_are_deduplicated_and_shared_by_slots) {
  // sign restrictions at periods 5 and 2, dominance at periods 5 and 9 (1-based)
  const NarrativeRestrictions r = fNarrativePrep_cpp(
      arma::vec{1, 2}, arma::vec{5, 2}, arma::vec{1, -1}, arma::vec{2, 1}, arma::vec{5, 9},
      arma::vec{1, 2}, 2, 10);
  CHECK(r.active);
  // Periods 5, 2 and 9 become the sorted 0-based list 1, 4, 8. The slots index into that list, so
  // period 5 at index 1 is shared by the first sign and the first dominance restriction.
  CHECK_ALL_NEAR(arma::conv_to<arma::vec>::from(r.periods), arma::vec({1, 4, 8}), 0);
  CHECK_ALL_NEAR(arma::conv_to<arma::vec>::from(r.sign_slot), arma::vec({1, 0}), 0);
  CHECK_ALL_NEAR(arma::conv_to<arma::vec>::from(r.dom_slot), arma::vec({1, 2}), 0);
  // Shock and variable indices also move from 1-based to 0-based.
  CHECK_ALL_NEAR(arma::conv_to<arma::vec>::from(r.sign_shock), arma::vec({0, 1}), 0);
  CHECK_ALL_NEAR(arma::conv_to<arma::vec>::from(r.dom_var), arma::vec({0, 1}), 0);
}

TEST(narrative_weight_is_one_without_draws_when_inactive_or_without_mc) {
  const NarrativeRestrictions none = fNarrativePrep_cpp(arma::vec(), arma::vec(), arma::vec(),
                                                        arma::vec(), arma::vec(), arma::vec(), 2, 4);
  CHECK(!none.active);
  const NarrativeRestrictions one = fNarrativePrep_cpp(arma::vec{1}, arma::vec{1}, arma::vec{1},
                                                       arma::vec(), arma::vec(), arma::vec(), 2, 4);
  const arma::mat B = arma::eye(2, 2);
  arma::mat draws;
  quorvex::RNG rng(9), untouched(9);
  CHECK_EQ(fNarrativeWeight_cpp(B, none, 100, rng, draws), 1.0);
  CHECK_EQ(fNarrativeWeight_cpp(B, one, 0, rng, draws), 1.0);
  // Equal next draws show that neither call consumed the generator, so later random streams stay
  // unchanged.
  CHECK_EQ(rng.next(), untouched.next());
}

TEST(narrative_check_of_a_singular_or_exploding_impact_matrix_fails_quietly) {
  const NarrativeRestrictions one = fNarrativePrep_cpp(arma::vec{1}, arma::vec{1}, arma::vec{1},
                                                       arma::vec(), arma::vec(), arma::vec(), 2, 3);
  NarrativeScratch scratch;
  const arma::mat U = {{1, 2}, {3, 4}, {5, 6}};
  CHECK(!fNarrativeCheck_cpp(arma::mat(2, 2, arma::fill::zeros), U, one, scratch));
  // Impact entries of 1e-300 against shocks scaled by 1e300 leave double range, and the check must
  // return false rather than throw.
  CHECK(!fNarrativeCheck_cpp(arma::mat({{1e-300, 0}, {0, 1e-300}}), U * 1e300, one, scratch));
  CHECK(fNarrativeCheck_cpp(arma::eye(2, 2), U, one, scratch));
}
