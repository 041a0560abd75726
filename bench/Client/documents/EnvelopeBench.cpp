// 50 MB through each encrypted envelope form (the CMS form, the old form with its reversed blocks, the new
// form with its session key), encrypted and decrypted, against one bare 3DES-CBC pass over the same bytes.
#include "Client/documents/kPKI.h"

#include "bench/support/BenchCertStore.h"
#include "bench/support/BenchGoals.h"

#include <QCoreApplication>

#include <openssl/evp.h>

namespace {

const qsizetype kContentBytes = BenchSize<qsizetype>(50LL * 1024 * 1024, 64 * 1024);

const QByteArray &Content()
{
    static TBenchCertStore keys("Prejemnik", {QStringLiteral("MY"), QStringLiteral("DV")});
    static const QByteArray content = [] {
        QByteArray b;
        b.reserve(kContentBytes);
        for (int i = 0; b.size() < kContentBytes; ++i)
            b += "Postavka " + QByteArray::number(i) + ": SI56 0201 0001 2345 678, 1.234,56 EUR\n";
        b.truncate(kContentBytes);
        return b;
    }();
    return content;
}

enum TForm { kCms, kOld, kNew };

TkPKI &Pki()
{
    static TkPKI pki;
    static bool ready = false;
    if (!ready) {
        pki.SetRecipientCert(QStringLiteral("Prejemnik"), QString());
        pki.SetMyCert(QStringLiteral("Prejemnik"), QString());
        ready = true;
    }
    return pki;
}

const QString &ContentText()
{
    static const QString text = QString::fromLatin1(Content());
    return text;
}

void Encrypt(TForm form, QByteArray &out)
{
    if (form == kCms)
        Pki().Encrypt(Content(), out, false);
    else if (form == kOld)
        Pki().EncryptOLD(Content(), out, false);
    else
        Pki().EncryptNEW(ContentText(), out, false);
}

void BM_Encrypt(benchmark::State &state)
{
    const auto form = TForm(state.range(0));
    Content();
    ContentText();
    for (auto _ : state) {
        QByteArray out;
        Encrypt(form, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kContentBytes);
}

void BM_Decrypt(benchmark::State &state)
{
    const auto form = TForm(state.range(0));
    QByteArray message;
    Encrypt(form, message);
    for (auto _ : state) {
        int rc = 0;
        if (form == kNew) {
            QString text;
            rc = Pki().Decrypt(message, text);
            benchmark::DoNotOptimize(text.data());
        } else {
            QByteArray plain;
            rc = Pki().Decrypt(message, plain);
            benchmark::DoNotOptimize(plain.data());
        }
        if (rc != 0)
            state.SkipWithError(Pki().ErrorMsg().toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * kContentBytes);
}

// The floor: one 3DES-CBC pass over the same bytes into a buffer made beforehand.
void BM_TripleDesFloor(benchmark::State &state)
{
    const QByteArray &content = Content();
    QByteArray out(content.size() + 8, Qt::Uninitialized);
    const unsigned char key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const unsigned char iv[8] = {};
    for (auto _ : state) {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key, iv);
        int n = 0, m = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                          reinterpret_cast<const unsigned char *>(content.constData()), int(content.size()));
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &m);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kContentBytes);
}

BENCHMARK(BM_TripleDesFloor)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_Encrypt)->Arg(kCms)->Arg(kOld)->Arg(kNew)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_Decrypt)->Arg(kCms)->Arg(kOld)->Arg(kNew)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<TBenchGoal> goals;
    for (const char *c : {"BM_Encrypt/0", "BM_Encrypt/1", "BM_Encrypt/2", "BM_Decrypt/0", "BM_Decrypt/1", "BM_Decrypt/2"})
        goals.push_back({c, "BM_TripleDesFloor", 1.5, 2000, true});
    return RunBenchmarksWithGoals(argc, argv, goals);
}
