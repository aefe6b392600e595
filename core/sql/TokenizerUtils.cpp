/*
 * Turns a server kind number into a new dialect object by one switch and hands its ownership to
 * the caller, who still has to give it a text with SetText.
 */
#include "core/sql/TokenizerUtils.h"

#include "core/sql/uTokenizer.h"

std::unique_ptr<TTokenizer> TokenizerHelper::CreateTokenizer(int serverKind)
{
    switch (serverKind) {
    case 1:
    case 2:
        return std::make_unique<TMSSQLTokenizer>();
    case 3:
        return std::make_unique<TOraTokenizer>();
    case 4:
    case 10:
        return std::make_unique<TIBTokenizer>();
    case 5:
        return std::make_unique<TMySQLTokenizer>();
    case 6:
        return std::make_unique<TPgSQLTokenizer>();
    case 9:
        return std::make_unique<TDB2Tokenizer>();
    default:
        return std::make_unique<TSQLTokenizer>();
    }
}
