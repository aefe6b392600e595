#pragma once

// The one list of the query builder's SQL dialects: registers every dialect's syntax-provider
// class with the providers list of the query builder core (once; registration is explicit,
// since static libraries drop self-registering objects).
//
// How to add a dialect (sql92/ is the example to copy):
// 1. A folder querybuilder/dialects/<name>/ with `tw_area(querybuilder_dialects_<name> DEPS
//    querybuilder_core)`, an add_subdirectory line and a DEPS entry in the folder above.
// 2. The scanner unit: an enum of the dialect's token kinds with their fixed numbers and a
//    scanner on TztDialectScanner (tables in Init, the dialect's own rules in ReadRule).
// 3. The parser unit: an enum of productions, the grammar built once as a TztGrammar table
//    (G::T, G::P, Seq, Opt, Rep, Choice, Tokens; filters and gates where the dialect
//    needs them; the seven entries), one TztBuildFn per production making the core's nodes,
//    and the parser class deriving TztGrammarParser with that grammar.
// 4. The provider unit: the syntax provider with its Class record, GetScannerClass and
//    GetParserClass, the dialect's answers and metadata routines (on ztServerMetadata), and
//    a Register<Name>Dialect() called from RegisterAllDialects.
// 5. The wizard's row for it: a {ServerKind::..., "Tzt<Name>SyntaxProvider"} line in
//    KindProviders (wizard/ZentrovaUtils.cpp), so that a source database of that server kind
//    gets the dialect; without it the wizard quietly speaks SQL-92 to that server.
// 6. Optionally a query-properties dialog (the dialect's own clauses): a form in
//    querybuilder/dialogs/ (querybuilder/dialogs/ztQueryPropsPg.h is one), a line in kForms of
//    querybuilder/dialogs/RegisterDialectDialogs.cpp, and the provider's
//    GetPropertiesFormClass answering FindPropertiesFormClass("<its form name>").
// 7. Tests in tests/querybuilder/dialects/<name>/ with the shared support of tests/support/qb:
//    TQbEnv<Provider>, CutText/RebuiltText, TreeShape tables, CheckLinearGrowth,
//    RunParserFuzz, StandardFixtureQueries and CorpusQueries for live round trips.

namespace Qb {

void RegisterAllDialects();

} // namespace Qb
