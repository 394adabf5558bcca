\name{fSR_cpp}
\alias{fSR_cpp}
\title{Sign- and narrative-restriction SVAR with posterior or point parameters}
\description{
Identifies the structural shocks of a VAR by sign restrictions on impulse responses, optionally with
pre-determined impact columns and narrative restrictions, over \code{ndraws} independent slots run in
parallel. Each slot takes parameter draws (from the conjugate Normal-inverse-Wishart posterior, or the
VAR estimate itself), tries up to \code{sr_rot} random rotations per draw and keeps the first impact
matrix that satisfies the sign pattern and the narrative restrictions. The accepted draws are summarised
by element-wise medians, percentile bands, the median impact matrix and the median-target draw.
}
\usage{
fSR_cpp(y, p, c, SIGN, nsteps, ndraws, sr_hor, sr_rot, max_post_draws, conf, inference,
        Bfix = NULL, narr_sign_shock = NULL, narr_sign_period = NULL, narr_sign_sign = NULL,
        narr_dom_shock = NULL, narr_dom_period = NULL, narr_dom_var = NULL, n_mc,
        narr_draw_resid, return_draws, exog = NULL, nthreads, seed, verbose,
        bands_conf = NULL, fitted_var = NULL)
}
\arguments{
  \item{y}{finite T x N data matrix (rows are periods).}
  \item{p, c}{lag order (at least 1) and intercept flag (0 or 1).}
  \item{SIGN}{N x (N - k) sign pattern of -1, 0 and 1 (k = \code{ncol(Bfix)}): column j restricts
    structural shock k + j; a nonzero entry demands that sign of the variable's response.}
  \item{nsteps}{number of response horizons returned (0 to \code{nsteps} - 1).}
  \item{ndraws}{number of slots, each of which looks for one accepted identification.}
  \item{sr_hor}{number of restricted horizons; 1 restricts impact responses only.}
  \item{sr_rot}{rotation attempts per parameter draw.}
  \item{max_post_draws}{parameter draws per slot before the slot gives up.}
  \item{conf}{band level in percent, strictly between 0 and 100: bands from percentile
    \code{50 - conf/2} to \code{50 + conf/2}.}
  \item{inference}{1: parameter draws from the conjugate posterior (flat prior: sigma inverse-Wishart
    with scale \code{(T - p) * sigma_hat} and \code{T - p} degrees of freedom, coefficients matrix normal
    around the least-squares estimate); 0: the VAR estimate for every draw.}
  \item{Bfix}{optional N x k matrix of pre-determined impact columns (orthonormalised in the metric of
    each draw's covariance).}
  \item{narr_sign_shock, narr_sign_period, narr_sign_sign}{narrative sign restrictions (see
    \code{\link{fCheckNarrative_cpp}}); periods are 1-based rows of the residuals, i.e. data row
    \code{p + period}.}
  \item{narr_dom_shock, narr_dom_period, narr_dom_var}{narrative dominance restrictions.}
  \item{n_mc}{Monte Carlo draws of the narrative importance weight; weights are used only when
    \code{n_mc > 0} and narrative restrictions are given.}
  \item{narr_draw_resid}{with \code{inference = 1}, test the narrative restrictions on the residuals of
    each parameter draw instead of the VAR's residuals.}
  \item{return_draws}{also return every accepted draw's responses and variance shares.}
  \item{exog}{optional T x n_exog matrix of exogenous regressors.}
  \item{nthreads}{threads; below 1 means all but one of the available ones. Results do not depend on
    it. The slots run on one thread when their work is too small to pay for more; that work counts the
    posterior draws and rotations of one slot, run ahead when there are at least eight slots.}
  \item{seed}{integer seed; slot s uses the package's own generator seeded with
    \code{seed * 1000003 + 7919 * s + 1}. R's generator is not used.}
  \item{verbose}{print the thread count and the acceptance summary.}
  \item{bands_conf}{optional vector of band levels in percent, the first equal to \code{conf};
    \code{NULL} means \code{conf} alone.}
  \item{fitted_var}{optional VAR list (as returned by \code{\link{fVAR}} for the same \code{y},
    \code{p}, \code{c} and \code{exog}) used instead of estimating the VAR; its \code{beta},
    \code{residuals} and a symmetric \code{sigma} are read.}
}
\details{
A slot that raises an error, or whose accepted impact matrix, responses or variance shares are not all
finite, counts as failed; its message is reported in \code{n_errors} and \code{first_error}. The call
stops only when no slot is accepted. With \code{inference = 0}, an impact pattern that is provably
infeasible at the estimate stops the call before any slot runs.

Narrative weights, when used, weight the medians and bands of the responses and variance shares
(percentiles between midpoint cumulative weights); the median impact matrix is never weighted.

Limits: \code{nsteps * N^2} and \code{max(nsteps, sr_hor) * N^2} must not exceed 2147483647, and
\code{nsteps * N^2 * ndraws} and \code{(c + N p + ncol(exog)) * N * ndraws} must not exceed
4294967295; larger requests are refused before anything is allocated.

Rotation counts are accumulated in 64 bits. \code{n_tried} is an integer matrix when
\code{max_post_draws * sr_rot} fits the integer range (at most 2147483647) and a double matrix otherwise,
so that a slot's count never overflows; \code{ndraws_tried}, \code{n_param_draws} and
\code{n_ruled_out} are always doubles.
}
\value{
A list with, in this order (N x N x \code{nsteps} arrays are indexed by variable, shock, horizon):
\item{IRmed, IRinf, IRsup}{median and lower and upper band (level \code{conf}) of the responses.}
\item{VDmed, VDinf, VDsup}{the same for the forecast-error variance shares.}
\item{Ball}{N x N x n_acc accepted impact matrices, in slot order.}
\item{beta_all}{K x N x n_acc coefficients of the parameter draw behind each accepted matrix.}
\item{Bmed}{N x N element-wise median of \code{Ball}.}
\item{Bfp, IRfp, VDfp}{impact matrix, responses and variance shares of the median-target draw, the
  accepted draw whose impact matrix is closest to \code{Bmed} (squared Frobenius distance).}
\item{fp_index}{its position among the accepted draws (1-based).}
\item{weights}{n_acc x 1 narrative importance weights (all 1 without weighting).}
\item{n_tried}{n_acc x 1 rotation attempts of each accepted slot, over all its parameter draws (see
  Details for its type).}
\item{accept_rate}{n_acc divided by \code{ndraws_tried}.}
\item{ndraws_tried}{rotations tried by all slots.}
\item{n_param_draws}{parameter draws of all slots.}
\item{n_ruled_out}{parameter draws whose impact restrictions were proved infeasible.}
\item{n_failed}{\code{ndraws} - n_acc.}
\item{n_errors, first_error}{number of slots that failed with an error and the first message in slot
  order (\code{""} when none).}
\item{bands}{one list per level of \code{bands_conf} with \code{IRinf}, \code{IRsup}, \code{VDinf},
  \code{VDsup}.}
\item{var}{the VAR list (\code{beta}, \code{residuals}, \code{sigma}, \code{p}, \code{c},
  \code{n_exog}).}
\item{IRall, VDall}{only with \code{return_draws}: N x N x \code{nsteps} x n_acc arrays of the accepted
  responses and variance shares.}
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "PetrolPrice")]))
SIGN <- cbind(c(1, 1, 0), c(0, 0, 1), c(0, 0, 0))
r <- fSR_cpp(y, p = 2, c = 1, SIGN = SIGN, nsteps = 12, ndraws = 200, sr_hor = 2, sr_rot = 200,
             max_post_draws = 10, conf = 68, inference = 1, n_mc = 0, narr_draw_resid = FALSE,
             return_draws = FALSE, nthreads = 1, seed = 1, verbose = FALSE)
r$accept_rate
r$IRmed[, 1, 1:4]
}
