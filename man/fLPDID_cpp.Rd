\name{fLPDID_cpp}
\alias{fLPDID_cpp}
\title{Local-projection difference-in-differences}
\description{
For every post-treatment distance h = 0, ..., \code{post_window} and every pre-treatment (placebo)
distance h = 2 (1 with \code{pmd}), ..., \code{pre_window}, the long difference of the outcome between
t + h (or t - h) and a baseline is regressed on an indicator of a treatment switch at t (treatment
change exactly 1) against clean controls (treatment change 0, not treated), with period effects, the
controls in \code{X} and optional weights that rebalance switchers and controls within each period.
Collinear controls are dropped. Standard errors are clustered with the CR1 correction. Event times run
in parallel; the results do not depend on the number of threads.
}
\usage{
fLPDID_cpp(y, treat, X, i_index, t_index, cl_index, pre_window, post_window, nonabsorbing, Lwin,
           ccc, pmd, reweight, nthreads, verbose)
}
\arguments{
  \item{y}{numeric outcome, one entry per row (NA removes the row from the samples that need it).}
  \item{treat}{numeric treatment level of each row.}
  \item{X}{numeric matrix of controls with one row per row of \code{y}, or a matrix without columns.}
  \item{i_index, t_index, cl_index}{integer unit ids, time codes (consecutive periods carry
    consecutive codes) and cluster ids of the rows; rows need not be sorted or balanced. None may
    contain NA.}
  \item{pre_window, post_window}{largest pre- and post-treatment distances (0 or more; the result must
    have at most \code{.Machine$integer.max} rows). Distances beyond the panel's time span have no sample
    and are returned as such without being computed.}
  \item{nonabsorbing}{treatment may switch on and off; controls must then be untreated at t.}
  \item{Lwin}{look-back window of the clean-control rule: a row is clean when its unit did not switch
    on or off in the \code{Lwin} periods before it.}
  \item{ccc}{clean-control condition with \code{nonabsorbing}: 0 none, 1 clean at the base period, 2
    as 1 and, for controls of post event times, no switch up to the outcome period.}
  \item{pmd}{baseline is the mean of the unit's observed outcomes before t (over all its rows with an
    earlier time code) instead of the outcome at t - 1.}
  \item{reweight}{weight the rows of each period by 1 / (1 - share of switchers in it); periods
    without switchers or without controls drop out.}
  \item{nthreads}{threads for the event-time loop (at most the number of event times); below 1 means
    all but one of the available threads.}
  \item{verbose}{accepted and not used.}
}
\value{
A list of one-column matrices with one row per event time, post distances first: \code{event_time}
(h, or -h for a pre distance), \code{estimate}, \code{se}, \code{nobs} (rows of the final regression),
\code{nclust} (its clusters) and \code{ndrop} (controls dropped as collinear). Event times without
enough rows, with fewer than two clusters, with a treatment indicator absorbed by the period effects,
without residual degrees of freedom, with an exact fit or with a clustered variance that
vanishes to rounding against its homoskedastic bound (cluster score sums that cancel by construction)
have NaN \code{estimate} and \code{se} and zero
\code{nobs} and \code{nclust}. An exact fit leaves weighted residuals within the rounding committed
in forming, demeaning and fitting its columns: (32 + n / 10) machine epsilons, for n rows, of the
weighted norm of what the long difference was formed from (the moduli of the outcome and of its
baseline, summed row by row: both levels of the difference) plus each regressor's weighted norm before
the period means are removed times the modulus of its coefficient. The residuals judged are those of
the normal equations refined once with the same solve, so that the solve's error, which grows with the
condition of the design, does not hide an exact fit; the reported estimates are those of the solve
itself.
}
\examples{
# Units adopt in period 5, in period 8 or never (adopt = Inf: the never-treated controls); the effect
# is 1 + 0.5 e at e periods after adoption, and 0 before it.
set.seed(1)
d <- expand.grid(t = 1:12, i = 1:200)
adopt <- sample(c(5, 8, Inf), 200, replace = TRUE)
d$treat <- as.numeric(d$t >= adopt[d$i])
effect <- ifelse(d$treat == 1, 1 + 0.5 * (d$t - adopt[d$i]), 0)
d$y <- rnorm(200)[d$i] + 0.1 * d$t + effect + rnorm(nrow(d))
r <- fLPDID_cpp(d$y, d$treat, matrix(0, nrow(d), 0), d$i, d$t, d$i, pre_window = 3,
                post_window = 3, nonabsorbing = FALSE, Lwin = 0, ccc = 0, pmd = FALSE,
                reweight = TRUE, nthreads = 1, verbose = FALSE)
e <- r$event_time[, 1]
cbind(event_time = e, true = ifelse(e >= 0, 1 + 0.5 * e, 0), estimate = r$estimate[, 1],
      se = r$se[, 1], nobs = r$nobs[, 1])
}
