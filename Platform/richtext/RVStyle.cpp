/*
 * Keeps a style sheet as an XML tree, answers from it with Qt character and block formats, and
 * turns edited formats back into styles. The tree owns the elements; index holds raw pointers into
 * it by kind, and Reindex rebuilds them and drops the cached formats after the tree is replaced or
 * a style is added or deleted. CharFormat and BlockFormat fill their caches on first use of a
 * style number. TextStyleFor and ParaStyleFor go the other way: they copy the base style, rewrite
 * the attributes whose meaning has changed, then reuse an equal style or append the copy.
 */
#include "Platform/richtext/RVStyle.h"

#include "Platform/ui/Colors.h"

#include <QColor>
#include <QFont>

#include <cmath>

namespace {

// Indexed by TKind, so the names must stay in the order skText, skPara, skList.
const QString kStyleNames[3] = {QStringLiteral("font"), QStringLiteral("para"), QStringLiteral("list")};

// "clRed", "$00BBGGRR", a decimal 0x00BBGGRR or "#RRGGBB"; false for "clNone", absent or unreadable.
bool RvColor(const QString &text, QColor &out)
{
    if (text.isEmpty())
        return false;
    if (text.startsWith(u'#')) {
        out = QColor(text);
        return out.isValid();
    }
    try {
        const TColor c = StringToColor(text);
        // clDefault counts as no colour too: CharFormat then falls back to black text or leaves
        // the background unset.
        if (c == clNone || c == clDefault)
            return false;
        out = ColorToQColor(c);
        return true;
    } catch (const std::exception &) {
        return false; // an unreadable colour shows as none; the text stays in the sheet as it was
    }
}

QString AlignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Sets an attribute to value unless it already means that (absent counts as defaultValue).
void SetUnlessSame(TXMLParams &p, const QString &name, const QString &value, const QString &defaultValue)
{
    // An absent attribute is compared through its default: bold missing and value "0" writes
    // nothing, so an unchanged style stays equal to its base.
    const int i = p.IndexOfName(name);
    const QString now = i < 0 ? defaultValue : p.Value(i);
    if (now == value)
        return;
    if (i < 0)
        p.Add(name, value);
    else
        p.SetValueAt(i, value);
}

QString Number(double v) { return QString::number(qRound64(v)); }

} // namespace

bool RvTagsEqual(const TXMLTag &a, const TXMLTag &b)
{
    // The counts are compared before the loops, which index both tags with the same i.
    if (a.Name() != b.Name() || a.Params().Count() != b.Params().Count() || a.Count() != b.Count() ||
        a.Value() != b.Value())
        return false;
    for (int i = 0; i < a.Params().Count(); ++i)
        if (a.Params().Name(i) != b.Params().Name(i) || a.Params().Value(i) != b.Params().Value(i))
            return false;
    for (int i = 0; i < a.Count(); ++i)
        if (!RvTagsEqual(*a.Items(i), *b.Items(i)))
            return false;
    return true;
}

TRVStyle::TRVStyle() { Assign(nullptr); }
TRVStyle::~TRVStyle() = default;
// Copies the tree and indexes the copy; the other sheet's index could not be taken over, as its
// pointers lead into the other tree.
TRVStyle::TRVStyle(const TRVStyle &other) { Assign(other.tag.get()); }

TRVStyle &TRVStyle::operator=(const TRVStyle &other)
{
    if (this != &other)
        Assign(other.tag.get());
    return *this;
}

void TRVStyle::Assign(const TXMLTag *style)
{
    if (style) {
        // The clone is complete before the old tree is released, so style may even point into this
        // sheet's own tree.
        tag = style->Clone();
        tag->SetName(QStringLiteral("style"));
    } else {
        tag = std::make_unique<TXMLTag>(QStringLiteral("style"));
        TXMLTag *font = tag->AddTag(QStringLiteral("font"));
        font->Params().Add(QStringLiteral("name"), QStringLiteral("Normal"));
        font->Params().Add(QStringLiteral("unicode"), QStringLiteral("1"));
        tag->AddTag(QStringLiteral("para"))->Params().Add(QStringLiteral("name"), QStringLiteral("Left"));
    }
    Reindex();
}

void TRVStyle::Reindex()
{
    for (auto &v : index)
        v.clear();
    for (int i = 0; i < tag->Count(); ++i) {
        TXMLTag *t = tag->Items(i);
        for (int k = 0; k < 3; ++k)
            if (t->Name() == kStyleNames[k])
                index[k].push_back(t);
    }
    // The caches are keyed by style number, and a number may now mean another style. Emptying them
    // also makes CharFormat and BlockFormat size them anew.
    charCache.clear();
    blockCache.clear();
    charCached.clear();
    blockCached.clear();
}

void TRVStyle::WriteTo(TXMLTag &parent) const { parent.AddTag(tag->Clone()); }

bool TRVStyle::Twips() const { return tag->Params().GetValueByName(QStringLiteral("units")) == u"twips"; }

// Changes how the lengths are read, not the numbers: an indent of 720 is 48 pixels in twips and
// 720 pixels otherwise. Cached block formats hold converted lengths and must go; character formats
// have sizes in points and stay.
void TRVStyle::SetTwips(bool twips)
{
    if (twips)
        tag->Params().SetValueByName(QStringLiteral("units"), QStringLiteral("twips"));
    else
        tag->Params().Remove(QStringLiteral("units"));
    blockCache.clear();
    blockCached.clear();
}

TXMLTag *TRVStyle::Style(TKind kind, int no) const
{
    return no >= 0 && no < Count(kind) ? index[kind][size_t(no)] : nullptr;
}

int TRVStyle::Add(TKind kind, const TXMLTag &style)
{
    // After the last style of the kind, so that the sheet keeps its kinds together.
    int at = tag->Count();
    // In a sheet of font, font, para a new font goes in at position 2, before the para, and
    // becomes font number 2. Existing numbers do not shift, which is why Count - 1 is the new
    // one's number.
    if (!index[kind].empty())
        at = tag->IndexOf(index[kind].back()) + 1;
    auto copy = style.Clone();
    copy->SetName(kStyleNames[kind]);
    tag->InsertTag(at, std::move(copy));
    Reindex();
    return Count(kind) - 1;
}

int TRVStyle::Find(TKind kind, const TXMLTag &style) const
{
    for (size_t i = 0; i < index[kind].size(); ++i)
        if (RvTagsEqual(*index[kind][i], style))
            return int(i);
    return -1;
}

int TRVStyle::FindOrAdd(TKind kind, const TXMLTag &style)
{
    const int found = Find(kind, style);
    return found >= 0 ? found : Add(kind, style);
}

// With used = {true, false, true} the result is {0, -1, 1}. A number past the end of used counts
// as unused. Style numbers kept elsewhere have to be translated through the result, since later
// styles move down.
std::vector<int> TRVStyle::Delete(TKind kind, const std::vector<bool> &used)
{
    std::vector<int> map(index[kind].size(), -1);
    int next = 0;
    for (size_t i = 0; i < index[kind].size(); ++i) {
        if (i < used.size() && used[i]) {
            map[i] = next++;
        } else {
            // The position is looked up afresh because earlier deletions have shifted the elements
            // behind them.
            tag->DeleteTag(tag->IndexOf(index[kind][i]));
            index[kind][i] = nullptr;
        }
    }
    Reindex();
    return map;
}

// Although const, this writes the mutable cache, so two threads must not call it on one sheet at
// the same time. A number outside the sheet gives an empty format and leaves the cache entries
// alone.
QTextCharFormat TRVStyle::CharFormat(int no) const
{
    if (charCache.size() != index[skText].size()) {
        charCache.assign(index[skText].size(), QTextCharFormat());
        charCached.assign(index[skText].size(), false);
    }
    const TXMLTag *font = Style(skText, no);
    if (!font)
        return QTextCharFormat();
    QTextCharFormat &f = charCache[size_t(no)];
    if (charCached[size_t(no)])
        return f;
    charCached[size_t(no)] = true;
    const TXMLParams &p = font->Params();
    f.setFontFamilies({p.Has(QStringLiteral("fontname")) ? p.GetValueByName(QStringLiteral("fontname"))
                                                         : QStringLiteral("Arial")});
    bool ok = false;
    const double size = p.GetValueByName(QStringLiteral("size")).toDouble(&ok);
    // A size that is absent, unreadable, zero or negative becomes 10; fractions such as 10.5 are
    // kept.
    f.setFontPointSize(ok && size > 0 ? size : 10);
    f.setFontWeight(p.GetValueByName(QStringLiteral("bold")) == u"1" ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.GetValueByName(QStringLiteral("italic")) == u"1");
    f.setFontUnderline(p.GetValueByName(QStringLiteral("underline")) == u"1");
    f.setFontStrikeOut(p.GetValueByName(QStringLiteral("strikeout")) == u"1");
    QColor c;
    if (RvColor(p.GetValueByName(QStringLiteral("color")), c))
        f.setForeground(c);
    else
        f.setForeground(QColor(Qt::black));
    // Unlike the text colour, a missing background leaves the property unset, and TextStyleFor
    // takes an unset property to mean no background.
    if (RvColor(p.GetValueByName(QStringLiteral("backcolor")), c))
        f.setBackground(c);
    return f;
}

QTextBlockFormat TRVStyle::BlockFormat(int no) const
{
    if (blockCache.size() != index[skPara].size()) {
        blockCache.assign(index[skPara].size(), QTextBlockFormat());
        blockCached.assign(index[skPara].size(), false);
    }
    const TXMLTag *para = Style(skPara, no);
    if (!para)
        return QTextBlockFormat();
    QTextBlockFormat &f = blockCache[size_t(no)];
    if (blockCached[size_t(no)])
        return f;
    blockCached[size_t(no)] = true;
    const TXMLParams &p = para->Params();
    const QString align = p.GetValueByName(QStringLiteral("align"));
    f.setAlignment(align == u"center"    ? Qt::AlignHCenter
                   : align == u"right"   ? Qt::AlignRight
                   : align == u"justify" ? Qt::AlignJustify
                                         : Qt::AlignLeft);
    // An indent that does not read as a number counts as 0.
    f.setLeftMargin(ToPixels(p.GetValueByName(QStringLiteral("leftindent")).toDouble()));
    f.setRightMargin(ToPixels(p.GetValueByName(QStringLiteral("rightindent")).toDouble()));
    f.setTextIndent(ToPixels(p.GetValueByName(QStringLiteral("firstindent")).toDouble()));
    const double spacing = ToPixels(p.GetValueByName(QStringLiteral("spacing")).toDouble());
    f.setTopMargin(spacing);
    f.setBottomMargin(spacing);
    return f;
}

bool TRVStyle::IsJump(int no) const
{
    const TXMLTag *font = Style(skText, no);
    return font && font->Params().GetValueByName(QStringLiteral("jump")) == u"1";
}

int TRVStyle::TextStyleFor(int base, const QTextCharFormat &format)
{
    // Without a base style the copy starts empty and receives just the attributes that differ from
    // the defaults.
    const TXMLTag *from = Style(skText, base);
    TXMLTag font(QStringLiteral("font"));
    if (from) {
        auto copy = from->Clone();
        for (int i = 0; i < copy->Params().Count(); ++i)
            font.Params().Add(copy->Params().Name(i), copy->Params().Value(i));
        for (int i = 0; i < copy->Count(); ++i)
            font.AddTag(copy->Items(i)->Clone());
    }
    TXMLParams &p = font.Params();
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        SetUnlessSame(p, QStringLiteral("fontname"), families.first(), QStringLiteral("Arial"));
    if (format.fontPointSize() > 0)
        SetUnlessSame(p, QStringLiteral("size"), QString::number(format.fontPointSize()), QStringLiteral("10"));
    // These four are taken from format even where it does not set them: an unset one reads as off,
    // so a bold base loses its bold. Font name and size, by contrast, stay as they are when format
    // has none.
    SetUnlessSame(p, QStringLiteral("bold"), Flag(format.fontWeight() >= QFont::Bold), QStringLiteral("0"));
    SetUnlessSame(p, QStringLiteral("italic"), Flag(format.fontItalic()), QStringLiteral("0"));
    SetUnlessSame(p, QStringLiteral("underline"), Flag(format.fontUnderline()), QStringLiteral("0"));
    SetUnlessSame(p, QStringLiteral("strikeout"), Flag(format.fontStrikeOut()), QStringLiteral("0"));
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        const QColor now = format.foreground().color();
        QColor old;
        const bool had = RvColor(p.GetValueByName(QStringLiteral("color")), old);
        // Colours are compared as colours, not as text, so a colour written by name keeps its
        // spelling as long as it looks the same.
        if ((had ? old : QColor(Qt::black)) != now)
            p.SetValueByName(QStringLiteral("color"), ColorToString(QColorToColor(now)));
    }
    {
        QColor old;
        const bool had = RvColor(p.GetValueByName(QStringLiteral("backcolor")), old);
        const bool has = format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush;
        if (has && (!had || old != format.background().color()))
            p.SetValueByName(QStringLiteral("backcolor"), ColorToString(QColorToColor(format.background().color())));
        else if (!has && had)
            p.SetValueByName(QStringLiteral("backcolor"), QStringLiteral("clNone"));
    }
    // Keeps the caller's number when nothing changed. If styles 1 and 3 are equal and base is 3,
    // FindOrAdd alone would answer 1.
    if (from && RvTagsEqual(font, *from))
        return base;
    return FindOrAdd(skText, font);
}

int TRVStyle::ParaStyleFor(int base, const QTextBlockFormat &format)
{
    const TXMLTag *from = Style(skPara, base);
    TXMLTag para(QStringLiteral("para"));
    if (from) {
        for (int i = 0; i < from->Params().Count(); ++i)
            para.Params().Add(from->Params().Name(i), from->Params().Value(i));
        for (int i = 0; i < from->Count(); ++i)
            para.AddTag(from->Items(i)->Clone());
    }
    TXMLParams &p = para.Params();
    SetUnlessSame(p, QStringLiteral("align"), AlignName(format.alignment()), QStringLiteral("left"));
    const QTextBlockFormat old = BlockFormat(base);
    auto length = [&](const QString &name, double now, double was) {
        // Half a pixel of tolerance keeps a length from being rewritten through rounding. In
        // twips, 725 is 48.33 pixels: a margin of 48 leaves the 725 alone, while 50 is written as
        // 750.
        if (std::abs(now - was) >= 0.5)
            SetUnlessSame(p, name, Number(FromPixels(now)), QStringLiteral("0"));
    };
    length(QStringLiteral("leftindent"), format.leftMargin(), old.leftMargin());
    length(QStringLiteral("rightindent"), format.rightMargin(), old.rightMargin());
    length(QStringLiteral("firstindent"), format.textIndent(), old.textIndent());
    if (from && RvTagsEqual(para, *from))
        return base;
    return FindOrAdd(skPara, para);
}
