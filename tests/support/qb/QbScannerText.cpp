/*
 * Runs a scanner over a text and turns its tokens back into text for comparison.
 */
#include "QbScannerText.h"

#include "querybuilder/core/ztScanner.h"

#include <QStringList>

namespace qbtest {

std::string CutText(Qb::TztBaseScanner &scanner, const QString &text)
{
    scanner.Scan(text);
    QStringList parts;
    for (int i = 0; i + 1 < scanner.GetTokenCount(); ++i)
        parts << QStringLiteral("%1:%2").arg(scanner.GetToken(i).Kind).arg(
            scanner.GetToken(i).Text);
    return parts.join(QLatin1Char(' ')).toStdString();
}

QString RebuiltText(Qb::TztBaseScanner &scanner, const QString &input)
{
    scanner.Scan(input);
    QString rebuilt;
    int end = 0;
    // The last token is the end token and is skipped. For "a  b" the second round adds the two
    // blanks from position 1, then "b" from position 3.
    for (int i = 0; i + 1 < scanner.GetTokenCount(); ++i) {
        const Qb::TztToken &t = scanner.GetToken(i);
        rebuilt += input.mid(end, t.Position - end) + t.Text;
        end = t.Position + int(t.Text.size());
    }
    return rebuilt + input.mid(end);
}

} // namespace qbtest
