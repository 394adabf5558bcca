\name{fLPPanel_cpp}
\alias{fLPPanel_cpp}
\title{Panel local projections with fixed effects and clustered standard errors}
\description{
For every horizon h = 0, ..., H the outcome h periods ahead (or its sum over t, ..., t + h) is regressed
on the state-by-shock interactions, \code{min(h, p_max)} lags of the outcome and of the interactions,
and the controls, after removing the fixed effects by alternating projections (accelerated, stopped when
a pass changes the data by at most 1e-8 of their norm, or of their root mean square entry when the
norm is smaller). Leads and lags are taken within units by time
code, so rows need not be sorted or balanced and a missing period gives a missing value; rows with a
missing value are dropped horizon by horizon. There is no intercept. Standard errors are clustered by
time, by unit or both ways, without correction, with the CR1 correction or (time clustering) with the
Imbens-Kolesar correction and its degrees of freedom. Horizons run in parallel; the results do not
depend on the number of threads.
}
\usage{
fLPPanel_cpp(y, s, X, W, FE, i_index, t_index, H, p_max, ssc_mode, cumulative, cluster_mode,
             nthreads, verbose)
}
\arguments{
  \item{y}{numeric matrix with the outcome in its first column (further columns are not used).}
  \item{s}{numeric matrix of state variables, one row per row of \code{y}.}
  \item{X}{numeric matrix of shocks; interaction j (counted from 0) is shock \code{j \%/\% ncol(s)}
    times state \code{j \%\% ncol(s)}.}
  \item{W}{numeric matrix of controls, or a matrix without columns.}
  \item{FE}{integer matrix of fixed-effect ids, one dimension per column, or a matrix without
    columns.}
  \item{i_index, t_index}{integer unit ids and time codes of the rows; consecutive periods carry
    consecutive codes. Neither (nor \code{FE}) may contain NA.}
  \item{H}{last horizon (0 or more, below \code{.Machine$integer.max}). Horizons beyond the panel's time
    span (the largest minus the smallest time code) have no complete rows; they are returned as such
    without being computed.}
  \item{p_max}{lag order (0 or more); no lag enters at horizon 0.}
  \item{ssc_mode}{0 no small-sample correction, 1 CR1, 2 Imbens-Kolesar (time clustering only).}
  \item{cumulative}{use the sum of the outcome over t, ..., t + h.}
  \item{cluster_mode}{0 time, 1 unit, 2 unit and time.}
  \item{nthreads}{threads for the horizon loop (at most H + 1); below 1 means all but one of the
    available threads.}
  \item{verbose}{print the number of threads used.}
}
\value{
A list with \code{estimate}, \code{SE} and \code{df} ((H + 1) x (ncol(s) * ncol(X)) matrices: row
h + 1 is horizon h), and the integer one-column matrices \code{status}, \code{converged} (0 where the
demeaning did not converge) and \code{nobs} (complete rows of the horizon). \code{df} is the number of
clusters minus one with CR1 (the smaller count for two-way clustering), the Imbens-Kolesar degrees of
freedom, or \code{Inf} without correction.

Horizon status codes:
\describe{
  \item{0}{estimated.}
  \item{1}{no complete observations.}
  \item{2}{the fixed-effect demeaning did not converge within 10000 passes; estimates are still
    computed.}
  \item{3}{not estimable: the fixed effects absorb every interaction, the regressors are collinear, or
    no residual degree of freedom is left (fewer rows than parameters).}
  \item{4}{no clustered variance: fewer than two clusters, or a two-way variance whose diagonal entry
    is not positive (only those coefficients are affected).}
  \item{5}{the horizon failed (out of memory or a matrix library failure).}
  \item{6}{no residual variation: the fit is exact (its residuals are within the demeaning's accuracy of
    the demeaned outcome in norm: rounding, 8 (n + 2) times the machine epsilon for n rows, where the
    fixed effects are removed exactly, that is without fixed effects, with one dimension, or when the
    last pass of the projections moves the outcome and the kept regressors by rounding only; otherwise
    1e-8, the passes' stopping tolerance), which means no residual degree of freedom is left even where
    the count of status 3 cannot tell (with three or more fixed-effect dimensions it counts only the
    rank of the first two),
    or a coefficient's clustered variance vanishes to rounding against its homoskedastic bound, as when
    the clusters' score sums cancel by construction (only those coefficients are affected).}
}
Estimates, standard errors and degrees of freedom are NaN wherever they could not be computed (statuses
1, 3, 4, 5 and 6). Without interaction columns (\code{s} or \code{X} without columns) there is nothing
to estimate: the three matrices have no columns, and the status is 0 unless the horizon has no
complete rows (1) or its demeaning did not converge (2). A regressor absorbed by the fixed effects (its norm falls below 1e-6 of its norm by
demeaning) is left out of the regression; an absorbed interaction gets NaN. A warning counts the
horizons of each status other than 0, and the horizons whose demeaning did not converge.
}
\examples{
set.seed(1)
d <- expand.grid(t = 1:20, i = 1:30)
d$x <- rnorm(nrow(d))
d$y <- rnorm(30)[d$i] + rnorm(20)[d$t] + 0.5 * d$x + rnorm(nrow(d))
res <- fLPPanel_cpp(matrix(d$y), matrix(1, nrow(d)), matrix(d$x), matrix(0, nrow(d), 0),
                    cbind(d$i, d$t), d$i, d$t, H = 3, p_max = 1, ssc_mode = 1,
                    cumulative = FALSE, cluster_mode = 1, nthreads = 1, verbose = FALSE)
cbind(res$estimate, res$SE, res$status)
}
