/* Adds one certificate (DER file) to the current user's trusted roots, so that the client in a
 * throw-away Wine prefix trusts the development service's throw-away certificate, as a Windows
 * user's machine trusts the service's real one. Exits 0 once added. */
#include <stdio.h>
#include <windows.h>
#include <wincrypt.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    FILE* in = _wfopen(argv[1], L"rb");
    if (!in)
        return 3;
    static BYTE der[65536];
    const size_t size = fread(der, 1, sizeof der, in);
    fclose(in);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store)
        return 4;
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, (DWORD)size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    CertCloseStore(store, 0);
    return added ? 0 : 5;
}
