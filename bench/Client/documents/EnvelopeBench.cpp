// 50 MB through each encrypted envelope form (the CMS form, the old form with its reversed blocks, the new
// form with its session key), encrypted and decrypted, against one bare 3DES-CBC pass over the same bytes.
// The new form carries the text's UTF-8, so its cases include that conversion both ways.
#include "Client/documents/kPKI.h"

#include "bench/support/BenchCertStore.h"
#include "bench/support/BenchGoals.h"

#include <QCoreApplication>

#include <openssl/evp.h>

namespace {

const qsizetype kContentBytes = BenchSize<qsizetype>(50LL * 1024 * 1024, 64 * 1024);

// The recipient's certificate with its key, in the own and the recipients' stores.
void MakeKeys() { static TBenchCertStore keys("Prejemnik", {QStringLiteral("MY"), QStringLiteral("DV")}); }

const QByteArray &Content()
{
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
    MakeKeys();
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
    TkPKI &pki = Pki();
    if (form == kCms)
        pki.Encrypt(Content(), out, false);
    else if (form == kOld)
        pki.EncryptOLD(Content(), out, false);
    else
        pki.EncryptNEW(ContentText(), out, false);
}

// Each form's message, made once for the decryption cases.
const QByteArray &Message(TForm form)
{
    static QByteArray messages[3];
    if (messages[form].isEmpty())
        Encrypt(form, messages[form]);
    return messages[form];
}

// A result is let go outside the timed part, as the floor's buffer is.
template <class T> void Release(benchmark::State &state, T &result)
{
    state.PauseTiming();
    result = T();
    state.ResumeTiming();
}

void BM_Encrypt(benchmark::State &state)
{
    const auto form = TForm(state.range(0));
    Pki();
    Content();
    ContentText();
    for (auto _ : state) {
        QByteArray out;
        Encrypt(form, out);
        benchmark::DoNotOptimize(out.data());
        Release(state, out);
    }
    state.SetBytesProcessed(state.iterations() * kContentBytes);
}

void BM_Decrypt(benchmark::State &state)
{
    const auto form = TForm(state.range(0));
    const QByteArray &message = Message(form);
    for (auto _ : state) {
        int rc = 0;
        if (form == kNew) {
            QString text;
            rc = Pki().Decrypt(message, text);
            benchmark::DoNotOptimize(text.data());
            Release(state, text);
        } else {
            QByteArray plain;
            rc = Pki().Decrypt(message, plain);
            benchmark::DoNotOptimize(plain.data());
            Release(state, plain);
        }
        if (rc != 0)
            state.SkipWithError(Pki().ErrorMsg().toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * kContentBytes);
}

// The floor: one 3DES-CBC pass over the same bytes into a buffer made and touched beforehand.
void BM_TripleDesFloor(benchmark::State &state)
{
    const QByteArray &content = Content();
    static QByteArray out(content.size() + 8, '\0');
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

// One pass a repetition, the repetitions of every case shuffled together (see main), so that the load of
// a shared machine falls on the floor and the paths alike; each case counts by its median.
const int kRepetitions = BenchIterations(5);

BENCHMARK(BM_TripleDesFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Encrypt)->Arg(kCms)->Arg(kOld)->Arg(kNew)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Decrypt)->Arg(kCms)->Arg(kOld)->Arg(kNew)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    std::vector<TBenchGoal> goals;
    for (const char *c : {"BM_Encrypt/0", "BM_Encrypt/1", "BM_Encrypt/2", "BM_Decrypt/0", "BM_Decrypt/1", "BM_Decrypt/2"})
        goals.push_back({c, "BM_TripleDesFloor", 1.5, 2000, true});
    return RunBenchmarksWithGoals(count, args.data(), goals);
}
