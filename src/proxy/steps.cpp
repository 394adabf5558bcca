/*
 * Prints the seven steps of an instrument-based SVAR procedure on R's console, one line each. The
 * steps run from estimating the VAR, through testing the instrument's invertibility and
 * recoverability, to the IV procedure or the conclusion that analysis is not feasible.
 */
#include "proxy/proxy.h"

void fSVARSteps() {
  static const char* const steps[] = {
      "Step 1: Estimate the VAR(p) and extract the residuals.",
      "Step 2: Regress the instrument on current residuals plus f leads. Save the fitted value.",
      "Step 3: F-test that lead coefficients are jointly zero. Rejection implies non-invertibility.",
      "Step 4: If invertible, apply the Stock-Watson IV procedure for IRFs and unit-variance shocks.",
      "Step 5: If non-invertible, test recoverability via the Ljung-Box test on the fitted instrument.",
      "Step 6: If recoverable, redo the IV procedure adding residual leads to the first-stage regression.",
      "Step 7: If recoverability is rejected, SVAR analysis with this instrument is not feasible."};
  // std::endl flushes after each step, so every line reaches the console as it is written.
  for (const char* line : steps) Rcpp::Rcout << line << std::endl;
}
