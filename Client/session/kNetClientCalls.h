#pragma once

#include <QString>

#include <functional>
#include <memory>

class TNetClient;

// Single operations of the managed library for places that hold no bridge object of their own. Each
// creates a short-lived TNetClient on the executable's folder, calls one operation and frees it again;
// Result is "OK" when the library gave no error text, else that text. Errors of the bridge itself (the
// library cannot be loaded, the call fails) pass on to the caller.

void NetClientSignPdf(const QString &InputFile, const QString &OutputFile, const QString &Thumbprint, bool SaveAsPDFA,
                      int SignaturePosition, quint32 SignatureColor, QString &Result);
// As NetClientSignPdf, with a failure of the bridge as the outcome's text too: "OK" or why not.
QString NetClientSignPdfOutcome(const QString &InputFile, const QString &OutputFile, const QString &Thumbprint,
                                bool SaveAsPDFA, int SignaturePosition, int SignatureColor);
void NetClientSendB2BPackage(const QString &WSUrl, const QString &FileName, const QString &SubjectArea,
                             const QString &UniqueId, bool Sign, bool Encrypt, bool Zip,
                             const QString &UserCertThumbprint, const QString &AppCertThumbprint, QString &Result);
void NetClientGetB2BPackage(const QString &WSUrl, const QString &SubjectArea, bool Sign, bool Encrypt, bool Zip,
                            const QString &UserCertThumbprint, const QString &AppCertThumbprint, QString &FileName,
                            QString &UniqueId, int &RestPackages, QString &Result);
void NetClientConfirmB2BPackage(const QString &WSUrl, const QString &UniqueId, const QString &UserCertThumbprint,
                                QString &Result);
// The syntax editor (0 SQL, 1 XML, 2 JavaScript). With Syntax the completion metadata beside the cached
// view table is refreshed first (request 159): "QuellithIRowVersions.txt" and the three ".dt" files, each
// written whole. Result is the edited text; after an error box 1165 it is empty.
void OpenSyntaxEditor(int EditorType, const QString &Text, bool Syntax, int ksViewId, bool IsReadOnly, QString &Result);
// Request 159 and the metadata files beside the cached view table that it keeps up to date.
void RefreshSyntaxEditorMetadata();

// Makes the short-lived bridge objects; tests point it at a client of their own.
using TNetClientFactory = std::function<std::unique_ptr<TNetClient>()>;
void SetShortLivedNetClientFactory(TNetClientFactory factory);
// A short-lived bridge object as the calls above make it.
std::unique_ptr<TNetClient> NewShortLivedNetClient();
