#include "wizard/InputParamsFm.h"

#include "core/meta/DataSet.h"
#include "core/project/QueryParams.h"
#include "core/system/NamedTexts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString NullText = QStringLiteral("Null");

QString Placeholder(TParamEditorKind kind)
{
    switch (kind) {
    case pekNumber: return QStringLiteral("0.0");
    case pekDate: return QStringLiteral("yyyy-mm-dd");
    case pekTime: return QStringLiteral("hh:mm:ss");
    case pekDateTime: return QStringLiteral("yyyy-mm-dd hh:mm:ss");
    default: return QString();
    }
}

/// A complete value of the kind (an empty text is no value).
bool Accepts(TParamEditorKind kind, const QString &text)
{
    const QString t = text.trimmed();
    switch (kind) {
    case pekNumber: {
        bool ok = false;
        t.toDouble(&ok);
        return ok;
    }
    case pekDate: return QDate::fromString(t, Qt::ISODate).isValid();
    case pekTime:
        return QTime::fromString(t, QStringLiteral("HH:mm:ss")).isValid()
               || QTime::fromString(t, QStringLiteral("HH:mm")).isValid();
    case pekDateTime:
        return QDateTime::fromString(QString(t).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()
               || QDate::fromString(t, Qt::ISODate).isValid();
    default: return true;
    }
}

/// What may be typed on the way to a value.
QValidator *NewValidator(TParamEditorKind kind, QObject *parent)
{
    QString pattern;
    switch (kind) {
    case pekNumber: pattern = QStringLiteral("[-+]?[0-9]*([.][0-9]*)?([eE][-+]?[0-9]*)?"); break;
    case pekDate: pattern = QStringLiteral("[0-9]{0,4}(-[0-9]{0,2}(-[0-9]{0,2})?)?"); break;
    case pekTime: pattern = QStringLiteral("[0-9]{0,2}(:[0-9]{0,2}(:[0-9]{0,2})?)?"); break;
    case pekDateTime:
        pattern = QStringLiteral("[0-9]{0,4}(-[0-9]{0,2}(-[0-9]{0,2}([ T][0-9]{0,2}"
                                 "(:[0-9]{0,2}(:[0-9]{0,2})?)?)?)?)?");
        break;
    default: return nullptr;
    }
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

} // namespace

TParamEditorKind ParamEditorKind(int dataType)
{
    switch (dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return pekNumber;
    case ftDate: return pekDate;
    case ftTime: return pekTime;
    case ftDateTime: return pekDateTime;
    default: return pekText;
    }
}

TInputParamsFrame::TInputParamsFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("InputParamsFrame"));
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setWidgetResizable(true);
    m_scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("paRows"));
    m_scrollBox->setWidget(m_rows);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox);
    m_rows->installEventFilter(this);
}

bool TInputParamsFrame::SetEditorValue(QLineEdit *editor, TParamEditorKind kind,
                                       const QString &text)
{
    if (!text.isEmpty() && !Accepts(kind, text))
        return false;
    editor->setText(text);
    return true;
}

void TInputParamsFrame::ClearControls()
{
    // Last first, as the rows were made.
    const QList<QWidget *> children = m_rows->findChildren<QWidget *>(
        QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        delete *it;
    m_labels.clear();
    m_nullBoxes.clear();
    m_editors.clear();
    m_kinds.clear();
    m_savedValues.clear();
    m_nextTop = 8;
    m_rows->setMinimumHeight(0);
}

QString TInputParamsFrame::GetParamValue(int index) const
{
    const TQueryParameter *own = m_params->GetItem(index);
    const TQueryParameter *found = m_params->FindParam(own->Name);
    return found ? found->Value : NullText;
}

void TInputParamsFrame::SetParams(TQueryParameters *params)
{
    ClearControls();
    m_params = params;
    if (!params)
        return;
    const QFontMetrics metrics(window()->font());
    m_labelWidth = 0;
    for (int i = 0; i < params->Count(); ++i)
        m_labelWidth = qMax(m_labelWidth, metrics.horizontalAdvance(params->GetItem(i)->Name));
    m_labelWidth += 8;
    const QString nullCaption = GetNamedText(QStringLiteral("sNullValue"), NullText);
    m_nullBoxWidth = metrics.horizontalAdvance(nullCaption) + 29;
    const int width = qMax(m_scrollBox->viewport()->width(), 200);
    for (int i = 0; i < params->Count(); ++i) {
        const TQueryParameter *param = params->GetItem(i);
        auto *label = new QLabel(param->Name, m_rows);
        label->setObjectName(QStringLiteral("laParam%1").arg(i));
        label->setGeometry(8, m_nextTop, m_labelWidth, 21);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *box = new QCheckBox(nullCaption, m_rows);
        box->setObjectName(QStringLiteral("cbNull%1").arg(i));
        box->setGeometry(m_labelWidth + 16, m_nextTop, m_nullBoxWidth, 21);
        box->setChecked(GetParamValue(i).compare(NullText, Qt::CaseInsensitive) == 0);
        const TParamEditorKind kind = ParamEditorKind(param->DataType);
        auto *editor = new QLineEdit(m_rows);
        editor->setObjectName(QStringLiteral("edParam%1").arg(i));
        editor->setPlaceholderText(Placeholder(kind));
        if (QValidator *validator = NewValidator(kind, editor))
            editor->setValidator(validator);
        const int left = m_labelWidth + m_nullBoxWidth + 24;
        editor->setGeometry(left, m_nextTop, qMax(60, width - left - 8),
                            editor->sizeHint().height());
        label->setBuddy(editor);
        m_labels.push_back(label);
        m_nullBoxes.push_back(box);
        m_editors.push_back(editor);
        m_kinds.push_back(kind);
        m_savedValues.push_back(GetParamValue(i));
        connect(box, &QCheckBox::toggled, this, [this, i] { NullChanged(i); });
        NullChanged(i);
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(box),
                           static_cast<QWidget *>(editor)}) {
            w->setProperty("ParamIndex", i);
            w->show();
        }
        m_nextTop += qMax(editor->height(), 21) + 4;
    }
    m_rows->setMinimumHeight(GetNeededHeight());
}

void TInputParamsFrame::NullChanged(int index)
{
    QCheckBox *box = m_nullBoxes[size_t(index)];
    QLineEdit *editor = m_editors[size_t(index)];
    const TParamEditorKind kind = m_kinds[size_t(index)];
    if (box->isChecked()) {
        m_savedValues[size_t(index)] = editor->text();
        editor->clear();
    } else {
        const QString &saved = m_savedValues[size_t(index)];
        if (saved == NullText || (saved.isEmpty() && kind != pekText))
            editor->clear();
        else
            SetEditorValue(editor, kind, saved);   // a text it cannot take leaves it
    }
    editor->setEnabled(!box->isChecked());
}

void TInputParamsFrame::ApplyValues()
{
    if (!m_params)
        return;
    for (int i = 0; i < m_params->Count() && i < int(m_editors.size()); ++i) {
        TQueryParameter *param = m_params->GetItem(i);
        param->Value = m_nullBoxes[size_t(i)]->isChecked() ? NullText
                                                           : m_editors[size_t(i)]->text();
    }
}

bool TInputParamsFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The editors reach to the right edge of the rows, whatever the scroll bar leaves.
    if (watched == m_rows && event->type() == QEvent::Resize) {
        for (QLineEdit *editor : m_editors)
            editor->resize(qMax(60, m_rows->width() - editor->x() - 8), editor->height());
    }
    return TBaseFrame::eventFilter(watched, event);
}
