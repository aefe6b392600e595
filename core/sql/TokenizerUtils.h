#pragma once

#include <memory>

class TTokenizer;

/// Picks the tokenizer of a source database's server kind.
class TokenizerHelper
{
public:
    /// A new tokenizer (no owner, blanks and comments returned, no abort at the end) for the
    /// server kind: 1 SQL Server and 2 Access, 3 Oracle, 4 InterBase and 10 Firebird, 5 MySQL,
    /// 6 PostgreSQL, 9 DB2; every other kind gets the generic SQL tokenizer.
    static std::unique_ptr<TTokenizer> CreateTokenizer(int serverKind);
};
