#include "core/ui/BaseDialogF.h"

#include "core/system/NamedTexts.h"

#include <QAction>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

TfmBaseDialog::TfmBaseDialog(QWidget *parent) : TfmBase(parent)
{
    resize(339, 226);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_paDialog = new QWidget(this);
    m_paDialog->setObjectName(QStringLiteral("paDialog"));
    layout->addWidget(m_paDialog, 1);

    m_paButtons = new QWidget(this);
    m_paButtons->setObjectName(QStringLiteral("paButtons"));
    m_paButtons->setFixedHeight(46);
    layout->addWidget(m_paButtons);

    m_blButtons = new QFrame(m_paButtons);
    m_blButtons->setObjectName(QStringLiteral("blButtons"));
    m_blButtons->setFrameShape(QFrame::HLine);
    m_blButtons->setFrameShadow(QFrame::Sunken);

    m_aOK = new QAction(GetNamedText(QStringLiteral("sOkAction"), QStringLiteral("&OK")), this);
    m_aOK->setObjectName(QStringLiteral("aOK"));
    m_bOk = new QPushButton(m_aOK->text(), m_paButtons);
    m_bOk->setObjectName(QStringLiteral("bOk"));
    m_bOk->setDefault(true);
    m_bCancel = new QPushButton(
        GetNamedText(QStringLiteral("sCancelButton"), QStringLiteral("&Cancel")), m_paButtons);
    m_bCancel->setObjectName(QStringLiteral("bCancel"));
    // As on the message dialogs: each button tells the result it closes with.
    m_bOk->setProperty("ModalResult", 1);
    m_bCancel->setProperty("ModalResult", 2);

    auto *buttons = new QHBoxLayout(m_paButtons);
    buttons->setContentsMargins(8, 11, 9, 10);
    buttons->setSpacing(13);
    buttons->addStretch(1);
    for (QPushButton *b : {m_bOk, m_bCancel}) {
        b->setFixedSize(75, 25);
        buttons->addWidget(b, 0, Qt::AlignTop);
    }
    // The line runs along the top of the button panel.
    m_blButtons->setGeometry(0, 0, 4000, 10);
    m_blButtons->lower();

    // OK closes through its modal result; the action itself does nothing more, and follows
    // the enabled state subclasses give it.
    connect(m_bOk, &QPushButton::clicked, this, [this] {
        if (m_aOK->isEnabled()) {
            m_aOK->trigger();
            done(1);
        }
    });
    connect(m_aOK, &QAction::changed, this, [this] { m_bOk->setEnabled(m_aOK->isEnabled()); });
    connect(m_bCancel, &QPushButton::clicked, this, [this] { done(2); });
}

TfmBaseDialog::~TfmBaseDialog() = default;

void TfmBaseDialog::showEvent(QShowEvent *event)
{
    if (!m_tabOrderSet) {
        // The button panel was made first, so its buttons would lead the Tab order and take
        // the first focus: they move behind the last control of the dialog.
        m_tabOrderSet = true;
        QWidget *last = nullptr;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (!m_paButtons->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
                last = w;
        QList<QWidget *> buttons;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (m_paButtons->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
                buttons << w;
        for (QWidget *button : buttons) {
            if (last)
                setTabOrder(last, button);
            last = button;
        }
    }
    TfmBase::showEvent(event);
}
