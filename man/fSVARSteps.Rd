\name{fSVARSteps}
\alias{fSVARSteps}
\title{Steps of a structural VAR analysis with an external instrument}
\description{
Prints the seven steps of the procedure: estimate the VAR, test whether the instrument-identified
shock is invertible from current residuals, and, if it is not, whether it is recoverable before using
the instrument.
}
\usage{
fSVARSteps()
}
\value{\code{NULL}, invisibly; the printed lines are the result.}
\examples{
fSVARSteps()
}
