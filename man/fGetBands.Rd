\name{fGetBands}
\alias{fGetBands}
\title{Percentile bands across draws}
\description{
Percentiles, element by element, across the slices of a three-dimensional array of draws, with the
linear interpolation between order statistics of \code{quantile(type = 7)}.
}
\usage{
fGetBands(draw_cube, conf)
}
\arguments{
  \item{draw_cube}{numeric array with three dimensions, rows x columns x draws, with at least one draw.}
  \item{conf}{band level in percent, in (0, 100]: the bands are the percentiles 50 + conf/2 and
    50 - conf/2.}
}
\value{
A list of three rows x columns matrices:
\item{upper}{percentile 50 + conf/2.}
\item{lower}{percentile 50 - conf/2.}
\item{median}{percentile 50.}
}
\details{
Non-finite draws are ordered after every number (NaN and NA last), so a band that reaches them is
NaN; \code{Inf} and \code{-Inf} take their places in the order.
}
\examples{
set.seed(1)
draws <- array(rnorm(2 * 3 * 500), c(2, 3, 500))
b <- fGetBands(draws, 90)
b$upper
# the percentiles of quantile(type = 7), element by element
all.equal(b$upper, apply(draws, 1:2, quantile, probs = 0.95, type = 7, names = FALSE))
}
