#pragma once

#include <string>

// What qpdf reads of an encrypted PDF opened with its password. Apart from the tests that use it, as
// Clang compiles qpdf's headers as C++17 only (DV_CLANG_CXX17 in cmake/Dalvenor.cmake).
struct TPdfEncryption
{
    bool encrypted = false;
    bool printHighRes = false;
    bool modifyAll = false;
    bool extractAll = false;
    bool detailsRead = false; // the encryption dictionary was read
    bool aesStreams = false;  // its streams are encrypted with AES
    bool ownerPassword = false; // the password given is the owner's, which lifts every restriction
};

TPdfEncryption ReadPdfEncryption(const std::string &path, const std::string &password);
