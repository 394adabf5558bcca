library(testthat)
library(quorVex)

test_check("quorVex")
