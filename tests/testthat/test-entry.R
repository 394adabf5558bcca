test_that("all 54 routines of the routine table are registered with their argument counts", {
  registered <- getDLLRegisteredRoutines("quorVex")$.Call
  counts <- vapply(registered, function(r) r$numParameters, integer(1))
  names(counts) <- vapply(registered, function(r) r$name, character(1))
  expect_true(all(startsWith(names(counts), "_quorVex_")))
  fun_names <- sub("^_quorVex_", "", names(counts))
  expect_setequal(fun_names, names(routine_table))
  expect_equal(length(routine_table), 54L)
  expect_equal(unname(counts), unname(routine_table[fun_names]))
  expect_equal(anyDuplicated(fun_names), 0L)
})

test_that("each routine has one exported R function with the same parameters and no other", {
  ns <- asNamespace("quorVex")
  registered <- sub("^_quorVex_", "",
                    vapply(getDLLRegisteredRoutines("quorVex")$.Call, function(r) r$name, ""))
  exported <- getNamespaceExports("quorVex")
  expect_setequal(exported, registered)
  for (f in registered) {
    expect_equal(length(formals(get(f, envir = ns))), routine_table[[f]], info = f)
  }
})

test_that("dynamic symbol lookup is off", {
  dll <- getLoadedDLLs()[["quorVex"]]
  expect_false(unclass(dll)[["dynamicLookup"]])
  expect_error(.Call("fVAR_cpp", PACKAGE = "quorVex"))
})

test_that("errors arrive as Rcpp conditions with the message", {
  e <- condition_of(fVAR(matrix(1:10 + 0.5, 5, 2), 0, 1))
  expect_s3_class(e, "Rcpp::exception")
  expect_equal(class(e), c("Rcpp::exception", "C++Error", "error", "condition"))
  expect_equal(conditionMessage(e), "fVAR: 'p' must be at least 1, got 0.")
})

test_that("argument conversions follow the binding library's rules", {
  set.seed(1)
  y <- matrix(rnorm(40), 20, 2)
  yi <- matrix(as.integer(round(10 * y)), 20, 2)
  # integer matrix accepted as doubles
  expect_equal(fVAR(yi, 1, 1)$beta, fVAR(yi + 0, 1, 1)$beta)
  cases <- list(
    list(quote(fVAR(matrix(letters[1:40], 20, 2), 1, 1)),
         "Not compatible with requested type: [type=character; target=double]."),
    list(quote(fVAR(as.vector(y), 1, 1)), "Not a matrix."),
    list(quote(fVAR(y, c(1, 2), 1)), "Expecting a single value: [extent=2]."),
    list(quote(fVAR(y, 1, 1, exog = 1:20)), "Not a matrix."),
    list(quote(fLagMakerMatrix(1:5, 1)), "Not a matrix."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # 2.7 becomes 2
  expect_equal(fVAR(y, 2.7, 1)$p, 2L)
  expect_equal(fLagMakerMatrix(y, 2.7), fLagMakerMatrix(y, 2))
})

test_that("NA for a logical parameter arrives as true", {
  set.seed(5)
  X <- matrix(rnorm(60), 30, 2)
  Y <- matrix(X[, 1] + rnorm(30), 30, 1)
  lp <- function(return_coefs) {
    fLP_cpp(Y, X, 1, 0, 0.9, 0, return_coefs, FALSE, 1, 0, FALSE, NULL, FALSE)
  }
  expect_identical(lp(NA), lp(TRUE))
  expect_true("betas" %in% names(lp(NA)))
  expect_false("betas" %in% names(lp(FALSE)))
})

test_that("a column-vector result arrives as a one-column matrix", {
  wold <- array(0, c(3, 3, 4))
  for (h in 1:4) wold[, , h] <- diag(3) * 0.5^(h - 1)
  v <- fUhligMaxShare(wold, diag(3), 2)
  expect_true(is.matrix(v))
  expect_equal(dim(v), c(3L, 1L))
})
