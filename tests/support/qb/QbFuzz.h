#pragma once

// Fixed-seed fuzzing of a dialect's parser and the writers, shared by the dialects' tests:
// corpus statements with tokens dropped, repeated or swapped, soup of the dialect's words, and
// random characters (NUL and lone surrogates included), each through a random entry. Every
// input must end in a tree whose text parses again to itself, or in EztSQLError (or nil for
// the entries that answer nil). QB_FUZZ_SEED and QB_FUZZ_COUNT change the run;
// scripts/fuzz-parser.sh runs it with random seeds under the sanitizers.

#include <QStringList>

namespace Qb {
class TztBaseSQLContext;
}

namespace qbtest {

struct TFuzzRun
{
    unsigned Seed = 0;
    int Count = 0;
};

/// \a seed and \a count unless QB_FUZZ_SEED or QB_FUZZ_COUNT say otherwise.
TFuzzRun FuzzRunFromEnvironment(unsigned seed, int count);

/// Runs the inputs through \a context (whose provider is the dialect's); a failing input is a
/// test failure naming the seed, the input and the entry (at most five are reported).
void RunParserFuzz(Qb::TztBaseSQLContext &context, const QStringList &corpus,
                   const QStringList &vocabulary, const TFuzzRun &run);

} // namespace qbtest
