#pragma once

#include "IdCard.h"

// Second reader family: AppDir/Lib/XZXDLL/libSynIDCardAPI.so. A read fills a
// fixed-width record and writes the photo to a file whose name it returns.
class TXZXIDCardFunction : public TIdCard
{
public:
    TXZXIDCardFunction(int port, const TReaderEnv& env);

    int OpenPort(int port, int baud) override;
    int FindCard(int port) override;
    int ReadCard(int port, TCardInfo& card) override;
    int ClosePort(int port) override;

    // The library is loaded and took every reading parameter.
    bool ReaderReady() const { return m_ready; }

private:
    void CopyLicense(const QString& dataDir) const;
    bool SetReadingParameters(int port);

    using IntFn = int (*)(int);
    using PhotoPathFn = int (*)(int option, char* path);
    using MaxRFByteFn = int (*)(int port, unsigned char maxBytes, int ifOpen);
    using FindFn = int (*)(int port, unsigned char* buffer, int ifOpen);
    using ReadMsgFn = int (*)(int port, int ifOpen, char* record);

    QString m_libDir;
    bool m_ready = false;
    QString m_lastVendorPhoto;
    IntFn m_openPort = nullptr;
    MaxRFByteFn m_setMaxRFByte = nullptr;
    FindFn m_startFindIDCard = nullptr;
    FindFn m_selectIDCard = nullptr;
    ReadMsgFn m_readMsg = nullptr;
    IntFn m_closePort = nullptr;
    PhotoPathFn m_setPhotoPath = nullptr;
    IntFn m_setPhotoType = nullptr;
    IntFn m_setPhotoName = nullptr;
    IntFn m_setSexType = nullptr;
    IntFn m_setNationType = nullptr;
    IntFn m_setBornType = nullptr;
};
