\name{fLPPanel_cpp}
\alias{fLPPanel_cpp}
\title{Panel local projections with fixed effects and clustered standard errors}
\description{
For every horizon h = 0, ..., H the outcome h periods ahead (or its sum over t, ..., t + h) is regressed
on the state-by-shock interactions, \code{min(h, p_max)} lags of the outcome and of the interactions,
and the controls, after removing the fixed effects by alternating projections (accelerated, stopped when
a pass changes the data by at most 1e-8 of their norm, or of their root mean square entry after the
first pass when the norm is smaller: a floor in the data's units that no level the effects remove
moves). Leads and lags are taken within units by time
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
freedom (\code{Inf} where that correction has no effect, see Details), or \code{Inf} without
correction.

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
  \item{6}{no residual variation: the fit is exact. Its residuals are within the rounding committed
    in forming, demeaning and fitting its columns: (32 + n / 10) machine epsilons, for n rows, of the
    norm of what the outcome was formed from plus each kept regressor's norm times the modulus of its
    coefficient, all norms taken before demeaning (levels included: removing a level commits rounding
    at that level). The outcome's norm is that of the lead, or for a cumulative lead that of the sum of
    its terms' moduli, row by row. The fit is a Householder QR, whose own rounding adds no more. Where
    the passes of the projections stop short of rounding (two or more dimensions, a last pass that moves
    the outcome or a kept regressor beyond rounding), residuals within 1e-8 (the passes' stopping
    tolerance) of the demeaned outcome in norm are also no variation. This means no residual degree of freedom is left even where
    the count of status 3 cannot tell (with three or more fixed-effect dimensions it counts only the
    rank of the first two),
    or a coefficient's clustered variance vanishes to rounding against its homoskedastic bound, as when
    the clusters' score sums cancel by construction (only those coefficients are affected).}
}
Estimates, standard errors and degrees of freedom are NaN wherever they could not be computed (statuses
1, 3, 4, 5 and 6). Without interaction columns (\code{s} or \code{X} without columns) there is nothing
to estimate: the three matrices have no columns, and the status is 0 unless the horizon has no
complete rows (1) or its demeaning did not converge (2). A regressor absorbed by the fixed effects is
left out of the regression; an absorbed interaction gets NaN. A regressor is absorbed when what the
demeaning leaves of it is within the demeaning's own error: 8 (n + 2) machine epsilons of its norm
before demeaning (the rounding of removing its means), plus, where the passes stop short of rounding
for it, 1e-6 of its norm after the first pass (their convergence error, which follows what the first
pass left, not its level). Adding a constant to any column (outcome, shock, state, control) changes no
verdict and moves no result beyond rounding at that level; a column the fixed effects span exactly
(a unit-level variable under unit effects) is absorbed at any level. A warning counts the
horizons of each status other than 0, and the horizons whose demeaning did not converge.
}
\details{
\emph{CR1.} At each horizon let N be the kept rows, p the kept regressors (interactions, lags and
controls not absorbed by the fixed effects), and \eqn{G_u} and \eqn{G_t} the units and periods among the
kept rows. A clustered meat computed over G clusters is multiplied by
\deqn{f(G) = \frac{N - 1}{N - K} \frac{G}{G - 1}}{f(G) = (N - 1) / (N - K) * G / (G - 1)}
(1 when N is at most \eqn{\max(K, 1)}{max(K, 1)} or G is below 2), where K is p + 1 plus, for each
fixed-effect column not nested in the clustering, the number of its levels among the kept rows minus
one (a column is nested when each of its levels lies within one cluster). Clustering by time uses
\eqn{f(G_t)}{f(G_t)} on the meat of the periods, clustering by unit \eqn{f(G_u)}{f(G_u)} on the meat of the units;
\code{df} is G - 1. Two-way clustering adds three one-way meats, each with its own factor:
\deqn{f(G_u) V_{unit} + f(G_t) V_{time} - f(\max(G_u, G_t)) V_{pair}}{f(G_u) V_unit + f(G_t) V_time - f(max(G_u, G_t)) V_pair,}
where \eqn{V_{pair}}{V_pair} is the meat of the unit-period pairs and the one K of all three factors
counts only the fixed-effect columns nested in neither the units nor the periods; \code{df} is
\eqn{\min(G_u, G_t) - 1}{min(G_u, G_t) - 1}. This follows no one-way convention: the pair term is
scaled for \eqn{\max(G_u, G_t)}{max(G_u, G_t)} clusters, not for the number of pairs it sums over, the
unit and period terms leave out of K the fixed effects nested in the other dimension, which one-way
CR1 on their own dimension would count, and no common factor (such as that of the smaller cluster
count) is applied to all three.

\emph{Imbens-Kolesar.} Each period's score sum is divided by \eqn{\sqrt{M_{gg}}}{sqrt(M_gg)}, with
\eqn{M = I - b (b'b)^+ b'}{M = I - b pinv(b'b) b'} and row g of b the state-weighted mean of the demeaned
regressors over period g, and \code{df} comes from the eigenvalues of \eqn{A'A}{A'A}. When the fixed
effects remove time effects (a column of the time codes, or one whose levels each lie within one period)
and the interaction's state is constant within periods (a state of ones, an aggregate regime), the
demeaned regressors sum to zero within every period, so b is zero and the correction has no effect:
\code{SE} is the uncorrected time-clustered standard error (\code{ssc_mode = 0}) and \code{df} is
\code{Inf}. Likewise a period whose rows the fixed effects absorb entirely (a period with a single row)
contributes a zero row of b. An entry of b that the demeaning's error can account for counts as zero: the
demeaned regressors are taken as accurate to 8 (n + 2) machine epsilons, for n rows, of their norms
before demeaning, plus, where the passes stop short of rounding (as under status 6), 1e-8 of their
demeaned norms.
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
