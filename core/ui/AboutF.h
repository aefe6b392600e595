#pragma once

// The About box of the windowed programs: the product's icon, title and version, the links to
// the maker's and the product's web sites, and the copyright line. Every text comes from the
// current product descriptor (GetAppConsts), so each program shows its own.

#include "core/ui/BaseF.h"

class QLabel;
class QPushButton;
class TUrlLinkLabel;

class TfmAbout : public TfmBase
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget *parent = nullptr);

    QLabel *imAppIcon = nullptr;
    QLabel *laAppName = nullptr;
    QLabel *laVersion = nullptr;
    TUrlLinkLabel *laCompanyHomePage = nullptr;
    TUrlLinkLabel *laProductHomePage = nullptr;
    QLabel *laCopyright = nullptr;
    QPushButton *bOK = nullptr;
};

/// Shows the About box modally.
void ShowAboutBox(QWidget *parent = nullptr);

/// The icon of the programs: the application's window icon when one is set, else the drawn
/// product mark.
QIcon GetProgramIcon();
