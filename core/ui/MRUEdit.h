#pragma once

// An editable drop-down of recent entries (the frames' "MRU edit"): it tells when its list is
// about to open (so the owner can fill it afresh) and when it has closed, and its item list
// can be replaced without touching the text being edited.

#include <QComboBox>
#include <QStringList>

class TMRUEdit : public QComboBox
{
    Q_OBJECT
public:
    explicit TMRUEdit(QWidget *parent = nullptr, bool editable = true);

    /// The items of the list.
    QStringList Items() const;
    /// Replaces the items; the edited text stays as it is and no change signal is sent.
    void SetItems(const QStringList &items);
    /// The edited text (the current item's text for a fixed list).
    QString Text() const { return currentText(); }
    /// Sets the text; for a fixed list, selects that item (added when missing).
    void SetText(const QString &text);

    void showPopup() override;
    void hidePopup() override;

signals:
    /// Sent before the list opens; the owner may refill it.
    void initPopup();
    /// Sent after the list has closed and the chosen item became the text.
    void closeUp();
    /// The text changed (typed or chosen).
    void textChanged(const QString &text);

private:
    QString m_lastText;
};
