#pragma once

#include "IdCard.h"

// First reader family: AppDir/Lib/HSDLL/libtermb.so. A read writes wz.txt and
// zp.bmp into the process's current directory, which this reader sets to its
// library directory when it is made.
class THSICCardFunction : public TIdCard
{
public:
    THSICCardFunction(int port, const TReaderEnv& env);

    int OpenPort(int port, int baud) override;
    int FindCard(int port) override;
    int ReadCard(int port, TCardInfo& card) override;
    int ClosePort(int port) override;

private:
    bool GetIDCardInfo(TCardInfo& card);

    using InitCommFn = int (*)(int port);
    using AuthenticateFn = int (*)();
    using ReadContentFn = int (*)(int active);
    using CloseCommFn = int (*)();

    QString m_libDir;
    InitCommFn m_initComm = nullptr;
    AuthenticateFn m_authenticate = nullptr;
    ReadContentFn m_readContent = nullptr;
    CloseCommFn m_closeComm = nullptr;
};
