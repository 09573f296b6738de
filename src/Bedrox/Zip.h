#pragma once
// Zip archives through minizip.
//
//   Bedrox::CZipArchiveWriter zip;
//   zip.Open(u"ErrorReport.zip", false);      // creates (or replaces) the archive
//   zip.AddFile(u"log.txt");                   // one deflated entry named after the file
//   if (!zip.Close()) ...                      // the central directory could not be written
//
//   Bedrox::CZipArchiveReader in;
//   in.Open(u"Maps.zip");
//   Base::TStack<Base::CString> aNames;  in.GetFileList(aNames);   // "folder/name", archive order
//   in.ExtractFile(u"out.txt", u"README.TXT", false);              // names matched without case
//
// Every operation answers with a bool. An extraction checks the entry's CRC and never leaves a
// half-written or corrupted file under the destination name.
#include "base/CString.h"
#include "base/Stack.h"
#include "base/Stream.h"

namespace Bedrox
{

class CZipArchiveWriter
{
public:
    CZipArchiveWriter() = default;
    ~CZipArchiveWriter();
    CZipArchiveWriter(const CZipArchiveWriter&) = delete;
    CZipArchiveWriter& operator=(const CZipArchiveWriter&) = delete;

    // Finishes an open archive first. bAppend adds the archive behind the end of an existing file.
    bool Open(const Base::CString& strName, bool bAppend);
    // Adds the file under its name without folders, deflated at the best level, stamped with its
    // local modification time.
    bool AddFile(const Base::CString& strPath);
    // Writes the central directory; false when the archive could not be completed.
    bool Close();
    bool IsOpen() const { return m_hZip != nullptr; }

private:
    void* m_hZip = nullptr;
};

class CZipArchiveReader
{
public:
    // The most ExtractToMemory takes: an entry declaring more is refused.
    static constexpr int c_cbMaxExtractToMemory = 256 * 1024 * 1024;

    CZipArchiveReader() = default;
    ~CZipArchiveReader();
    CZipArchiveReader(const CZipArchiveReader&) = delete;
    CZipArchiveReader& operator=(const CZipArchiveReader&) = delete;

    bool Open(const Base::CString& strName);
    // Appends the stored names ('/' between folders) in the order of the central directory.
    bool GetFileList(Base::TStack<Base::CString>& aNames);
    // Writes the entry to strDestPath; false when it is missing, unreadable or fails its CRC, in
    // which case an existing destination file is left as it was.
    bool ExtractFile(const Base::CString& strDestPath, const Base::CString& strEntryName,
                     bool bCaseSensitive);
    // The entry's bytes into the buffer, read from their start.
    bool ExtractToMemory(Base::CInBuffer& buffer, const Base::CString& strEntryName, bool bCaseSensitive);
    void Close();
    bool IsOpen() const { return m_hUnzip != nullptr; }

private:
    // Makes the entry the current one and opens it; its declared size on success.
    bool OpenEntry(const Base::CString& strEntryName, bool bCaseSensitive, unsigned long long* pcbDeclared);

    void* m_hUnzip = nullptr;
};

} // namespace Bedrox
