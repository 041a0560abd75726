/*
 * Holds fixed strings, among them those the signature check compares with namespaces and with
 * Algorithm and Type attributes. Namespaces must match exactly, while the attribute comparisons
 * ignore case, so a changed letter matters more in the former.
 */
#pragma once

// The namespace names and algorithm identifiers of the signed documents.

namespace PkiXml {
inline constexpr char DSig[] = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr char XAdES[] = "http://uri.etsi.org/01903/v1.1.1#";
inline constexpr char C14N[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr char RsaSha1[] = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr char Sha1[] = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr char Enveloped[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr char SignedPropertiesType[] = "http://uri.etsi.org/01903/v1.1.1#SignedProperties";
inline constexpr char GuidPrefix[] = "Signature-384F2980-D0C1-426D-B5E1-B34662EADE53-";
} // namespace PkiXml
