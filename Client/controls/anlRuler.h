#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class TanlRuler;
class TRulerMarker;
class TRulerGuide;

enum TIndentID { riFirst, riLeft, riRight, riBothLeft };
enum TMarginID { rmLeft, rmRight };
using TIndentEvent = std::function<void(TanlRuler *sender, TIndentID indentId)>;
using TMarginEvent = std::function<void(TanlRuler *sender, TMarginID marginId)>;

// One mark of the ruler's scale: a number, a long line or a short line at a pixel of the ruler.
struct TRulerTick
{
    enum Kind { Number, LargeLine, SmallLine };
    int X = 0;
    Kind Type = SmallLine;
    int Value = 0; // the number written, for Number
};

// A horizontal ruler over a rich edit: page margins as shaded areas, ticks and numbers, and four markers
// for the paragraph's indents (first line, left, right, and left with the first line together) that the
// user drags. Dragging snaps to RulerTab pixels and shows a dotted guide line across the rich edit. The
// ruler knows no paragraphs: it reports what changed through its events, in pixels.
class TanlRuler : public QWidget
{
public:
    explicit TanlRuler(QWidget *parent = nullptr);
    ~TanlRuler() override;

    QWidget *Richedit() const { return richedit; }
    void SetRichedit(QWidget *value);

    int RulerTab() const { return rulerTab; }
    void SetRulerTab(int value) { rulerTab = qBound(1, value, 255); }
    int MinIndentDist() const { return minIndentDist; }
    void SetMinIndentDist(int value) { minIndentDist = value; }
    int Factor() const { return fact; }
    void SetFactor(int value);
    int TabDist() const { return dist; }
    void SetTabDist(int value);
    int MarginLeft() const { return marginLeft; }
    void SetMarginLeft(int value);
    int MarginRight() const { return marginRight; }
    void SetMarginRight(int value);
    int BorderLeft() const { return borderLeft; }
    void SetBorderLeft(int value);
    int BorderUp() const { return borderUp; }
    void SetBorderUp(int value);
    int BorderDown() const { return borderDown; }
    void SetBorderDown(int value);
    int BorderRight() const { return borderRight; }
    void SetBorderRight(int value);
    int IndentFirst() const;
    void SetIndentFirst(int value);
    int IndentLeft() const;
    void SetIndentLeft(int value);
    int IndentRight() const;
    void SetIndentRight(int value);
    bool ShowSmallLines() const { return showSmallLines; }
    void SetShowSmallLines(bool value);
    bool ShowLargeLines() const { return showLargeLines; }
    void SetShowLargeLines(bool value);
    bool ShowIndents() const { return showIndents; }
    void SetShowIndents(bool value);
    bool ShowNumbers() const { return showNumbers; }
    void SetShowNumbers(bool value);
    bool ShowMarginHandlers() const { return showMargHandl; }
    void SetShowMarginHandlers(bool value);

    void IncreaseIndent();
    void DecreaseIndent();

    TIndentEvent OnIndentChange, OnIndentDrag, OnIndentClick, OnIndentDblClick;
    TMarginEvent OnMarginChange, OnMarginDrag, OnMarginClick;

    // A marker or a margin is being dragged.
    bool Dragging() const { return FDragging || FDraggingLeft || FDraggingRight; }
    // The scale as painted, left to right.
    std::vector<TRulerTick> Ticks() const;
    // The guide line's x on the rich edit; -1 when none is shown.
    int GuideLineX() const;
    TRulerMarker *Marker(TIndentID id) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class TRulerMarker;
    void MarkerPress(TRulerMarker *marker, int x);
    void MarkerMove(TRulerMarker *marker, int x);
    void MarkerRelease(TRulerMarker *marker);
    void MarkerDoubleClick(TRulerMarker *marker);
    void PlaceMarkers();
    void MoveMarker(TRulerMarker *marker, int left);
    void ShowGuide(int rulerX);
    void HideGuide();
    bool RightTooClose(int right, int left, int first) const;
    int LeftMarginEdge() const { return borderLeft + marginLeft; }
    int RightMarginEdge() const { return width() - marginRight - borderRight; }

    TRulerMarker *FImgFirstIndent, *FImgLeftIndent, *FImgRightIndent, *FImgBothLeftIndent;
    bool FDragging = false;
    int FDragOfs = 0;
    bool FDraggingLeft = false, FDraggingRight = false;
    bool FIndDblClicked = false;
    QPointer<QWidget> richedit;
    TRulerGuide *guide = nullptr;
    int rulerTab = 10;
    int minIndentDist = 50;
    int dist = 10;
    int fact = 1;
    int marginRight = 20, marginLeft = 30;
    int borderLeft = 5, borderUp = 5, borderDown = 5, borderRight = 5;
    bool showSmallLines = true, showLargeLines = true, showIndents = true, showNumbers = true, showMargHandl = true;
};

// One indent marker: a small paint box whose left edge is its indent, in pixels of the ruler.
class TRulerMarker : public QWidget
{
public:
    TRulerMarker(TanlRuler *ruler, TIndentID id);
    TIndentID Id() const { return id; }
    // Where the marker stood when its drag began (-1: no drag); its outline stays there.
    int DragStart = -1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TanlRuler *ruler;
    TIndentID id;
};
