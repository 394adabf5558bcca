// The routine table: every .Call routine of the package, in registration order, with its argument
// count. R reaches the library only through these names (dynamic symbol lookup is off).
#include "entry/entry.h"

#include <R_ext/Rdynload.h>

// Through void (*)(), the one function-pointer type that converts to any other without a warning.
#define ROUTINE(name, n_args) {#name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(&name)), n_args}

// Entries are sorted by name in ASCII byte order and closed by an all-NULL entry, which R uses to
// find the end of the table. When a routine is called, .Call checks the number of arguments given
// against each count, and a mismatch is an R error.
static const R_CallMethodDef CallRoutineTable[] = {
    ROUTINE(_quorVex_fAICBIC, 4),
    ROUTINE(_quorVex_fBQIRF, 3),
    ROUTINE(_quorVex_fBootstrapBQ, 12),
    ROUTINE(_quorVex_fBootstrapChol, 10),
    ROUTINE(_quorVex_fBootstrapCholCorrected, 11),
    ROUTINE(_quorVex_fBootstrapHDIV, 12),
    ROUTINE(_quorVex_fBootstrapHetero, 14),
    ROUTINE(_quorVex_fBootstrapIVInvertible, 11),
    ROUTINE(_quorVex_fBootstrapIVMBB, 14),
    ROUTINE(_quorVex_fBootstrapIVRecover, 14),
    ROUTINE(_quorVex_fBootstrapMax, 12),
    ROUTINE(_quorVex_fBootstrapMaxCorrected, 13),
    ROUTINE(_quorVex_fBootstrapUhlig, 11),
    ROUTINE(_quorVex_fBootstrapUhligCorrected, 12),
    ROUTINE(_quorVex_fBootstrapVAR, 3),
    ROUTINE(_quorVex_fCheckNarrative_cpp, 10),
    ROUTINE(_quorVex_fCheckRestrictions, 4),
    ROUTINE(_quorVex_fCheckStability, 1),
    ROUTINE(_quorVex_fCholeskyIRF, 2),
    ROUTINE(_quorVex_fCompanionMatrix, 3),
    ROUTINE(_quorVex_fFEVDChol, 2),
    ROUTINE(_quorVex_fFEVDIV, 9),
    ROUTINE(_quorVex_fGenerateQ, 1),
    ROUTINE(_quorVex_fGenerateVARData, 5),
    ROUTINE(_quorVex_fGetBands, 2),
    ROUTINE(_quorVex_fGetShock, 5),
    ROUTINE(_quorVex_fHDIV, 6),
    ROUTINE(_quorVex_fHDShock_cpp, 6),
    ROUTINE(_quorVex_fHeteroIRF, 7),
    ROUTINE(_quorVex_fHistDec, 4),
    ROUTINE(_quorVex_fLPDID_cpp, 15),
    ROUTINE(_quorVex_fLPIV_cpp, 12),
    ROUTINE(_quorVex_fLPPanel_cpp, 14),
    ROUTINE(_quorVex_fLP_cpp, 13),
    ROUTINE(_quorVex_fLagMakerMatrix, 2),
    ROUTINE(_quorVex_fMBBVAR, 4),
    ROUTINE(_quorVex_fMSW, 9),
    ROUTINE(_quorVex_fMaxIRF, 3),
    ROUTINE(_quorVex_fNLLP_cpp, 16),
    ROUTINE(_quorVex_fOLS, 4),
    ROUTINE(_quorVex_fPolyConvolve, 3),
    ROUTINE(_quorVex_fRecoverBIVMulti_cpp, 3),
    ROUTINE(_quorVex_fRecoverBIV_cpp, 4),
    ROUTINE(_quorVex_fSR_cpp, 27),
    ROUTINE(_quorVex_fSVARSteps, 0),
    ROUTINE(_quorVex_fSignRestrictionsAll_cpp, 9),
    ROUTINE(_quorVex_fSignRestrictions_cpp, 9),
    ROUTINE(_quorVex_fSpectralFEVD, 5),
    ROUTINE(_quorVex_fUhligIRF, 3),
    ROUTINE(_quorVex_fUhligMaxShare, 3),
    ROUTINE(_quorVex_fVAR, 4),
    ROUTINE(_quorVex_fVARPosterior_cpp, 6),
    ROUTINE(_quorVex_fVARX, 4),
    ROUTINE(_quorVex_fWoldIRF, 2),
    {NULL, NULL, 0}};

// R calls this when it loads the package's shared library. It finds the function by the R_init_
// prefix plus the library name, so that name must match.
RcppExport void R_init_quorVex(DllInfo* dll) {
  // Only the .Call slot is filled. The NULL arguments leave the .C, .Fortran and .External tables
  // empty.
  R_registerRoutines(dll, NULL, CallRoutineTable, NULL, NULL);
  // After this call, .Call resolves only names in the table above. A routine declared in entry.h
  // but absent from the table cannot be reached from R.
  R_useDynamicSymbols(dll, FALSE);
}
