#pragma once

#include <QString>

#include <memory>

class TClientDataSet;
class TkFieldDefs;
class TNameValueList;
class TXMLTag;
class TXMLTree;

// Reading the newer server's answers: the screen answer (a screen's tabs) and the grid or edit answer
// (edit tabs, object activities, reports, the data set's schema, its rows, the filter contexts), into the
// caller's data sets and trees; the error test of every answer; activity parameters from a web page.

// The tree as text; "" for none.
QString XmlTreeToText(const TXMLTree *tree);
// tree becomes a new tree with a root like the tag and a copy of each child (name and attributes).
void CopyXmlTagAsTree(const TXMLTag *tag, std::unique_ptr<TXMLTree> &tree);

// The tabs of a screen answer into the tab data set (its fields by defs); each tab's GridContext goes
// into tabContexts under the tab's ksScreenViewId.
void LoadScreenTabsXml(TClientDataSet *tabs, const TkFieldDefs *defs, const QString &answer,
                       TNameValueList &tabContexts, bool merge);

// A grid or edit answer. resultDataSet, the lists and their definitions may be null (they are then
// left out). gridContext and context may be the same variable.
void LoadEditContextXml(TClientDataSet *resultDataSet, const QString &answer, TClientDataSet *schemaDataSet, bool merge,
                        bool replaceRows, bool mergeChangeLog, int &viewId, QString &answerId,
                        std::unique_ptr<TXMLTree> &gridContext, std::unique_ptr<TXMLTree> &context,
                        const TkFieldDefs *reportsDefs, TClientDataSet *reports, const TkFieldDefs *objectActionDefs,
                        TClientDataSet *objectActivities, const TkFieldDefs *editTabDefs, TClientDataSet *editTabs,
                        const TkFieldDefs *schemaDefs);

// Appends "FieldName=Value" lines (CR LF) to params; the entry Param_ksObjectActivityId gives the
// activity id (-1 when not a number).
void ParseActivityParamsXml(const QString &xml, int &activityId, QString &params);
