/*
 * Offers a font as a name list, a size list and three toggle buttons, and converts between these
 * controls and a name, a size and style bits. Index 0 of the name list is the default entry and
 * stands for an empty name; SetValues and GetValues both depend on that position. Values the lists
 * lack are added by SetValues, so that GetValues can return them unchanged.
 */
#include "wizard/SelectFontFm.h"

#include "core/system/NamedTexts.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// The member function passed in switches one attribute on in a copy of the button's font, so each
// letter is drawn in the style it stands for.
QToolButton *StyleButton(QWidget *parent, const char *name, const QString &text,
                         void (QFont::*set)(bool))
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    QFont font = button->font();
    (font.*set)(true);
    button->setFont(font);
    return button;
}

} // namespace

TSelectFontFrame::TSelectFontFrame(QWidget *parent) : QFrame(parent)
{
    laFontName = new QLabel(GetNamedText(QStringLiteral("sFont"), QStringLiteral("Font")), this);
    laFontName->setObjectName(QStringLiteral("laFontName"));
    cbFontName = new QComboBox(this);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    // This entry has to stay first: index 0 is read as "no font name" throughout the frame.
    cbFontName->addItem(GetNamedText(QStringLiteral("sDefaultFont"), QStringLiteral("(Default)")));
    cbFontName->addItems(QFontDatabase::families());
    // The width follows a fixed number of characters instead of the longest family name, which
    // keeps the row narrow.
    cbFontName->setMinimumContentsLength(16);
    cbFontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    laFontName->setBuddy(cbFontName);
    cbFontSize = new QComboBox(this);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    // The sizes must ascend, because SetValues finds the place of a new size by walking up the
    // list.
    for (int size : {8, 9, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cbFontSize->addItem(QString::number(size));
    cbFontSize->setCurrentText(QStringLiteral("10"));
    tbFontBold = StyleButton(this, "tbFontBold", QStringLiteral("B"), &QFont::setBold);
    tbFontItalic = StyleButton(this, "tbFontItalic", QStringLiteral("I"), &QFont::setItalic);
    tbFontStrike = StyleButton(this, "tbFontStrike", QStringLiteral("S"), &QFont::setStrikeOut);
    tbFontBold->setToolTip(GetNamedText(QStringLiteral("sBold"), QStringLiteral("Bold")));
    tbFontItalic->setToolTip(GetNamedText(QStringLiteral("sItalic"), QStringLiteral("Italic")));
    tbFontStrike->setToolTip(
        GetNamedText(QStringLiteral("sStrikeOut"), QStringLiteral("Strike-out")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(laFontName);
    layout->addWidget(cbFontName, 1);
    layout->addWidget(cbFontSize);
    layout->addWidget(tbFontBold);
    layout->addWidget(tbFontItalic);
    layout->addWidget(tbFontStrike);

    // The frame's own font, else "(Default)".
    const int own = cbFontName->findText(font().family());
    // Both -1 (not found) and 0 end at the default entry.
    cbFontName->setCurrentIndex(own > 0 ? own : 0);
}

void TSelectFontFrame::SetValues(const QString &name, int size, TFont::TFontStyles style)
{
    // The search is exact and case-sensitive. A font added by an earlier call is found again, so
    // it is not inserted twice.
    int index = name.isEmpty() ? 0 : cbFontName->findText(name);
    if (index < 0) {
        // A stored font this computer lacks is shown and kept as it is: the file's reader
        // may have it.
        index = 1;
        cbFontName->insertItem(index, name);
        cbFontName->setItemData(index,
                                GetNamedText(QStringLiteral("sFontNotInstalled"),
                                             QStringLiteral("Not installed on this computer")),
                                Qt::ToolTipRole);
    }
    cbFontName->setCurrentIndex(index);
    const QString sizeText = QString::number(size);
    // The list is fixed, so a stored size outside it joins the list in its place.
    if (cbFontSize->findText(sizeText) < 0) {
        // For 11 the walk passes 8, 9 and 10 and stops at 12, so 11 goes in at index 3. For 80 it
        // reaches the end and the size is appended.
        int at = 0;
        while (at < cbFontSize->count() && cbFontSize->itemText(at).toInt() < size)
            ++at;
        cbFontSize->insertItem(at, sizeText);
    }
    cbFontSize->setCurrentText(sizeText);
    tbFontBold->setChecked(style.testFlag(TFont::fsBold));
    tbFontItalic->setChecked(style.testFlag(TFont::fsItalic));
    tbFontStrike->setChecked(style.testFlag(TFont::fsStrikeOut));
}

void TSelectFontFrame::GetValues(QString &name, int &size, TFont::TFontStyles &style) const
{
    name = cbFontName->currentIndex() > 0 ? cbFontName->currentText() : QString();
    bool ok = false;
    size = cbFontSize->currentText().toInt(&ok);
    if (!ok)
        size = 10;
    // Starting from no bits drops whatever the caller's variable held before.
    style = {};
    if (tbFontBold->isChecked())
        style |= TFont::fsBold;
    if (tbFontItalic->isChecked())
        style |= TFont::fsItalic;
    if (tbFontStrike->isChecked())
        style |= TFont::fsStrikeOut;
}

void TSelectFontFrame::SetEnabled(bool enabled)
{
    // Qt keeps a child disabled when it was disabled explicitly, even if its parent is enabled
    // again. After SetEnabled(false), the plain setEnabled(true) of the frame would therefore
    // leave the controls grey; use this method for both directions.
    setEnabled(enabled);
    for (QWidget *control : std::initializer_list<QWidget *>{laFontName, cbFontName, cbFontSize,
                                                              tbFontBold, tbFontItalic,
                                                              tbFontStrike})
        control->setEnabled(enabled);
}
