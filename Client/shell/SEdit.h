#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TNetClient;

// The web application's connection parameters on the server: its name, the primary and secondary
// addresses the clients use and the internal address the database reaches it by. Both public addresses
// are tested from this computer through the managed library, the internal one by the server (request
// 168); a save stores all four (168) and reads the server variables again.
class TSmallEdit : public QDialog
{
    Q_OBJECT

public:
    explicit TSmallEdit(QWidget *parent = nullptr);
    ~TSmallEdit() override;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtApplication = nullptr;
    QLineEdit *txtPrimaryURL = nullptr;
    QLineEdit *txtSecondaryURL = nullptr;
    QLineEdit *txtInternalURL = nullptr;
    QLabel *lblOpis = nullptr;
    QPushButton *btnTest = nullptr;
    QPushButton *sOkBtn = nullptr;
    QPushButton *sCancelBtn = nullptr;

    bool TestParams();
    bool SaveParams();

    // The managed-library client of one address test; by default one on the library in the program's
    // folder (tests give one of their own).
    std::function<std::unique_ptr<TNetClient>()> MakeNetClient;

    void FormShow();
    void btnTestClick();
    void sOkBtnClick();
    void sCancelBtnClick();

    int ModalResult() const { return modalResult; }

protected:
    void showEvent(QShowEvent *event) override;
    // The edits follow the right edge, the description both, the buttons the bottom right corner.
    void resizeEvent(QResizeEvent *event) override;

private:
    // Logs in to the address and logs off again; raises with the reason on failure.
    void TestAddress(const QString &Address);
    int modalResult = 0;
};

// The entry the main window's command opens (its parameters dialog, shown modally).
void ShowWebAppParameters();
