#include "core/ui/MRUEdit.h"

#include <QLineEdit>
#include <QSignalBlocker>

TMRUEdit::TMRUEdit(QWidget *parent, bool editable) : QComboBox(parent)
{
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(16);
    // Typing must not complete to a recent entry the user did not choose.
    if (editable)
        setCompleter(nullptr);
    // Typing (editable) and choosing (both kinds) each report a new text once.
    auto changed = [this](const QString &text) {
        if (text == m_lastText)
            return;
        m_lastText = text;
        emit textChanged(text);
    };
    connect(this, &QComboBox::currentTextChanged, this, changed);
    connect(this, &QComboBox::editTextChanged, this, changed);
}

QStringList TMRUEdit::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TMRUEdit::SetItems(const QStringList &items)
{
    const QString text = currentText();
    {
        const QSignalBlocker blocker(this);
        clear();
        addItems(items);
        if (isEditable()) {
            setCurrentIndex(-1);
            setEditText(text);
        } else {
            setCurrentIndex(findText(text, Qt::MatchExactly));
        }
    }
    if (currentText() != m_lastText) {
        m_lastText = currentText();
        emit textChanged(m_lastText);
    }
}

void TMRUEdit::SetText(const QString &text)
{
    if (isEditable()) {
        if (text != currentText())
            setEditText(text);
        return;
    }
    int index = findText(text, Qt::MatchExactly);
    if (index < 0 && !text.isEmpty()) {
        addItem(text);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void TMRUEdit::showPopup()
{
    emit initPopup();
    QComboBox::showPopup();
}

void TMRUEdit::hidePopup()
{
    QComboBox::hidePopup();
    // The list hides before the chosen item becomes the text: report the closing after it.
    QMetaObject::invokeMethod(this, &TMRUEdit::closeUp, Qt::QueuedConnection);
}
