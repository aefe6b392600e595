#pragma once

// The wizard tests' surroundings: a fresh home and settings folder per test (the program
// options, the frames' settings, the desktop), the demo database, and helpers that drive the
// wizard as a user does: buttons, radio choices, the answers to its dialogs.

#include "core/storage/BaseOptions.h"
#include "connections/ui/UniConnectFm.h"
#include "core/ui/MsgDialogs.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "wizard/ZavErozerWizardF.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

/// Makes \a locale the program's default while it lives.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale m_saved;
};

/// Test failures show QString values as their text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class WizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            m_saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/.local/share")).toUtf8());
        testsupport::Demo();
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    QString Home(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_home.path() : m_home.filePath(name);
    }

    /// A wizard that does not ask before quitting or after a run unless a test wants it.
    std::unique_ptr<TfmZavErozerWizard> NewWizard(const QStringList &arguments = {})
    {
        auto wizard = std::make_unique<TfmZavErozerWizard>();
        wizard->Arguments = arguments;
        wizard->Options()->ConfirmExit = false;
        return wizard;
    }

    /// Presses Next (or what the button stands for now).
    static void Next(TfmBaseWizard &wizard)
    {
        wizard.UpdateActions();   // as the program does when idle
        ASSERT_TRUE(wizard.bNext->isEnabled()) << "Next is disabled on "
                                               << wizard.ActivePage()->objectName().toStdString();
        wizard.bNext->click();
    }

    /// Runs the wizard to the Source Database page with the ODBC data source \a dsn.
    static void ToOdbcSource(TfmZavErozerWizard &wizard, const QString &dsn)
    {
        wizard.ActivatePage(wizard.tsSourceDatabaseType);
        wizard.rbUseODBC->click();
        Next(wizard);
        wizard.UniConnectFrame->SetConnectionKind(0);
        wizard.UniConnectFrame->SetDatabaseName(dsn);
    }

    /// Fills the Source Database page with the test server \a server (MySQL kind).
    static void SetMariaDb(TfmZavErozerWizard &wizard, const testsupport::TestServer &server,
                           const QString &password)
    {
        TUniConnectFrame *frame = wizard.UniConnectFrame;
        frame->SetHost(QStringLiteral("127.0.0.1"));
        frame->SetPort(QString::number(server.Port));
        frame->SetLogin(server.User);
        frame->SetPassword(password);
        frame->SetDatabaseName(server.Database);
    }

    /// Runs the wizard to the Source Database page of the MySQL kind, filled for \a server.
    static void ToMariaDbSource(TfmZavErozerWizard &wizard, const testsupport::TestServer &server,
                                const QString &password)
    {
        wizard.ActivatePage(wizard.tsSourceDatabaseType);
        wizard.rbUseMySQL->click();
        Next(wizard);
        SetMariaDb(wizard, server, password);
    }

    /// The answers that put \a value into the first parameter of the open parameter dialog.
    static testsupport::TModalResponder::TAction AnswerParameter(const QString &value)
    {
        return [value](QWidget *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edParam0"));
            ASSERT_NE(edit, nullptr);
            auto *null = dialog->findChild<QCheckBox *>(QStringLiteral("cbNull0"));
            if (null && null->isChecked())
                null->click();
            edit->setText(value);
            testsupport::ClickDialogButton(dialog, mrOk);
        };
    }

    /// Chooses the go-to page whose caption is \a caption.
    static testsupport::TModalResponder::TAction GoTo(const QString &caption)
    {
        return [caption](QWidget *dialog) {
            for (QRadioButton *b : dialog->findChildren<QRadioButton *>()) {
                if (b->text() == caption)
                    b->click();
            }
            testsupport::ClickDialogButton(dialog, mrOk);
        };
    }
    static QString StartAtOnce() { return QStringLiteral("Start export process immediately"); }

private:
    QTemporaryDir m_home;
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};
