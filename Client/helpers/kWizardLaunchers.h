#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QObject;
class QWidget;
class QDialog;
class TClientDataSet;
class TDataSource;
class TNetClient;

// The wizard windows as the launchers see them: each interface holds just what its launcher sets before
// showing the window modally and what it reads back after. The windows themselves belong to the actions
// and report subsystems, which register a factory for each in TWizardWindows; a launcher whose window is
// not registered tells the user so and gives 2 (cancelled).

// What every wizard (TWizardForm) takes.
struct TWizardSettings
{
    QString FormCaption; // empty: the window keeps its own
    QString Title;
    QString SubTitle;
    bool PriorBtnEnabled = false;
    bool PriorBtnVisible = true;
    QString PriorCaption; // empty: the window's own
    bool NextBtnVisible = true;
    QString NextCaption;  // empty: the window's own
    bool CancelVisible = true;
    bool SystemMenu = true;
    bool Sizable = false;
    QString Extra_Settings;
    int ShowOnMonitor = 0;
    bool DesignedPosition = false; // the window places itself (on ShowOnMonitor)
};

class IWizardWindow
{
public:
    virtual ~IWizardWindow();
    TWizardSettings Wizard;
    // The modal result (1 OK, 2 cancelled, 6 yes ...).
    virtual int ShowModal() = 0;
};

class ISelectWizard : public IWizardWindow
{
public:
    QString PickList, PickValues, DefaultValue;
    QString ResultPickValue; // read after OK
};

class IDataSetWizardForm : public IWizardWindow
{
public:
    int ksViewId = -1, ksLayoutId = -1;
    QString CustomData;
    int CheckMaxValue = 0;
    QString CheckMaxValueFieldName;
    int MaxValueCalc = 0;
    QString AppliedFilters; // in, and read back whatever the result
    bool NoBtns = false, SimpleFilterVisible = false, CommonPanelVisible = false;
    int Width = 0, Height = 0; // pixels; 0 keeps the designed size
    // The wizard's grid frame.
    virtual void SetFrameData(const QByteArray &packet, int multiSelectType) = 0;
    virtual QByteArray FrameData() = 0;
    virtual bool FramePrimaryIndexFieldsExist() = 0;
    virtual QString FrameSelectedRows() = 0; // TGridFrame.GetSelectedRows(1)
};

class IMemoWizard : public IWizardWindow
{
public:
    QString Text;
    bool MemoTakesSampleFont = false; // the memo's font is that of the hidden sample label ZaFont
    bool SaveVisible = false, PrintVisible = false;
    QString SaveCaption, PrintCaption;
    // 0: landscape when the window is wider than high; 2: landscape; any other: portrait.
    int Print_Layout = 0;
};

class IInputWizard : public IWizardWindow
{
public:
    bool ReadOnly = false;
    QObject *SenderGlavni = nullptr;
    int Sfk = -1, ksViewSpecId = -1;
    QString Value; // in, and read back whatever the result
    QByteArray *ValueInStream = nullptr;
    QStringList RichNavInsertFields;
    QString FieldCaption;
    int DisplayWidth = 0;
    QString EditMask;
    int MemoLines = 0;
    QString PickValues, PickList, PrefixKey;
    bool EmptyOk = false;
    QString TextAfter, Description, Lookup_SQLFilter_FieldValues;
    bool DoConvertOverVariables = false, FixedValue = false;
    // The lookup's key and text after OK.
    QString LookupKeyValue, LookupTextValue;
};

class IMachineInputWizard : public IWizardWindow
{
public:
    int Sfk = 3201;
    TNetClient *NetClient = nullptr;
    QStringList Ports{QStringLiteral("COM1"),  QStringLiteral("COM2"),  QStringLiteral("COM3"),
                      QStringLiteral("COM4"),  QStringLiteral("COM5"),  QStringLiteral("COM6"),
                      QStringLiteral("COM7"),  QStringLiteral("COM8"),  QStringLiteral("COM9"),
                      QStringLiteral("COM10"), QStringLiteral("COM11"), QStringLiteral("COM12"),
                      QStringLiteral("COM13"), QStringLiteral("COM14"), QStringLiteral("COM15")};
    QString TekstCakanje;
    QString Value; // read back
};

// The wizard window a record edit form moves one field's controls (or a tab's scroll box) into for one
// question; the form places them on Window() above the footer and takes them back after the modal run.
class IFieldWizardWindow : public IWizardWindow
{
public:
    // Handed to the base form's obligatory-field check.
    QWidget *ActControl = nullptr;
    QString ControlCaption, FieldName;
    bool IsObligatory = false;
    TDataSource *DS = nullptr;
    // Next captioned "V redu", Back and Cancel hidden.
    bool OnlyOkBtn = false;
    virtual QDialog *Window() = 0;
    virtual QWidget *NextButton() = 0;
    // In the window's coordinates.
    virtual int HeaderHeight() = 0;
    virtual int FooterTop() = 0;
    virtual int FooterHeight() = 0;
};

// The rich-text editor form.
class IRVEditor
{
public:
    virtual ~IRVEditor();
    // SetData
    int EditorType = 0, LeftMargin = 0, RightMargin = 0;
    QString PaperSize, IsLandscape;
    QString Language; // SetLanguage: "Slovenian" or "English (US)"
    QString Title, SubTitle, ksViewIdPath, DefaultSettings, MasterConnection;
    bool IsReadOnly = false, AllowInsertingTemplates = false;
    int ksViewSpecId = -1, ksViewId = -1, ksReportId = -1;
    TClientDataSet *TemplateDataSet = nullptr;
    QByteArray *ValueInStream = nullptr;
    QString RawText; // read back
    virtual int ShowModal() = 0;
};

template <typename T> using TWindowFactory = std::function<std::unique_ptr<T>(QWidget *owner)>;

struct TWizardWindows
{
    TWindowFactory<IInputWizard> InputWizard;
    TWindowFactory<IMachineInputWizard> MachineInputWizard;
    TWindowFactory<ISelectWizard> SelectWizard;
    TWindowFactory<IDataSetWizardForm> DataSetWizardForm;
    TWindowFactory<IMemoWizard> MemoWizard;
    TWindowFactory<IRVEditor> RVEditor;
    TWindowFactory<IFieldWizardWindow> FieldWizard;
};
TWizardWindows &WizardWindows();

// The box shown where no window or service of that name is registered (WizardWindows() and the
// service hooks are filled by the folders that own them at start-up); gives 2.
int NotYetAvailable(const QString &name);

// Result is the picked value, empty unless confirmed. Gives the modal result.
int ShowSelectWizard(const QString &Title, const QString &SubTitle, const QString &PickList, const QString &PickValues,
                     const QString &DefaultValue, const QString &Extra_Settings, int ShowOnMonitor, QString &Result);

struct TDataSetWizardRequest
{
    QWidget *Owner = nullptr;
    QString FormCaption, Title, SubTitle;
    bool PriorBtnEnabled = false, IsLastStep = false;
    int ksViewId = -1, ksLayoutId = -1, Width = 0, Height = 0;
    QString CustomData;
    bool NoBtns = false, SimpleFilterVisible = false, CommonPanelVisible = false, CancelVisible = true;
    QString MultiSelectType;
    int CheckMaxValue = 0;
    QString CheckMaxValueFieldName;
    int MaxValueCalc = 0;
};
// DataPacket (Base64) in and out, emptied once the rows are loaded; SelectedRows out; AppliedFilters in
// and out.
int ShowDataSetWizard(const TDataSetWizardRequest &Request, QString &DataPacket, QString &SelectedRows,
                      QString &AppliedFilters);

int ShowMemoWizard(const QString &Title, const QString &SubTitle, const QString &Text, bool PriorBtnEnabled,
                   bool SaveVisible, bool PrintVisible, bool CancelVisible, const QString &PriorCaption,
                   const QString &NextCaption, int Print_Layout);
