#pragma once
// Temporary files and folders for the tests, each removed with everything in it when the object goes.

#include <string>
#include <vector>

namespace testsupport {

// A fresh file under /tmp holding the given bytes.
class TTempFile {
public:
    explicit TTempFile(const std::string& contents = "");
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// A fresh folder under /tmp.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    // The path of name in the folder.
    std::string Path(const std::string& name) const { return FPath + "/" + name; }
    // Writes the bytes to name in the folder and gives its path.
    std::string Write(const std::string& name, const std::string& contents) const;
    // The names of the folder's entries, in no order.
    std::vector<std::string> Names() const;

private:
    std::string FPath;
};

// A file in memory (memfd) reachable through a path while the object lives, given new contents for
// every use: tests that load thousands of files cost no disk writes.
class TMemoryFile {
public:
    TMemoryFile();
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // Replaces the contents and gives the path.
    const std::string& Hold(const std::string& contents);

private:
    int FHandle;
    std::string FPath;
};

// Writes the bytes to path, replacing what was there.
void WriteFile(const std::string& path, const std::string& contents);
// The bytes of the file at path; none when it cannot be read.
std::string ReadFile(const std::string& path);

} // namespace testsupport
