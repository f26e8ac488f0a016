#include "batchrun.h"

#include "batchlist.h"
#include "offscreencontext.h"
#include "phasetimer.h"
#include "progress.h"
#include "renderjob.h"
#include "renderoptions.h"
#include "stopsignals.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "picture/mytimer.h"
#include "project/projectview.h"
#include "scene/glbmp.h"
#include "scene/rendertarget.h"
#include "shot/shotphotos.h"
#include "shot/shotsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr int ExitSomeFailed = 6;

struct BatchOptions {
    QString listPath; // "-": standard input
    int jobs = 0;     // 0: one a core
    bool quiet = false;
    QString reportPath;
    bool skipExisting = false;
    int shardIndex = 0, shardCount = 1;
    QStringList defaults; // the other options, for every row
};

BatchOptions parseBatchOptions(const QList<QByteArray>& raw) {
    QStringList arguments;
    for (const QByteArray& argument : raw)
        arguments << QFile::decodeName(argument);
    BatchOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (IsRenderOption(argument, "--batch")) {
            options.listPath = RenderOptionValue(arguments, i, "--batch");
        } else if (IsRenderOption(argument, "--jobs")) {
            bool ok = false;
            const QString text = RenderOptionValue(arguments, i, "--jobs");
            options.jobs = text.toInt(&ok);
            if (!ok || options.jobs < 1 || options.jobs > 256)
                throw UsageError(
                    QStringLiteral("--jobs needs a whole number from 1 to 256, not \"%1\"").arg(text));
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (IsRenderOption(argument, "--report")) {
            options.reportPath = RenderOptionValue(arguments, i, "--report");
        } else if (argument == "--skip-existing") {
            options.skipExisting = true;
        } else if (IsRenderOption(argument, "--shard")) {
            const QString text = RenderOptionValue(arguments, i, "--shard");
            const QStringList parts = text.split('/');
            bool okIndex = false, okCount = false;
            if (parts.size() == 2) {
                options.shardIndex = parts[0].toInt(&okIndex);
                options.shardCount = parts[1].toInt(&okCount);
            }
            if (!okIndex || !okCount || options.shardCount < 1 || options.shardIndex < 0 ||
                options.shardIndex >= options.shardCount)
                throw UsageError(QStringLiteral("--shard needs K/N with 0 <= K < N, not \"%1\"").arg(text));
        } else if (!argument.startsWith("--") || argument == "--") {
            throw UsageError(
                QStringLiteral("--batch takes its outputs from the list, not \"%1\"").arg(argument));
        } else {
            options.defaults << argument;
            // An option's value comes along with it.
            const ShotSetting* setting = ShotSettingOfOption(argument);
            if (setting && setting->takesValue() && i + 1 < arguments.size())
                options.defaults << arguments[++i];
        }
    }
    if (options.listPath.isEmpty()) throw UsageError(QStringLiteral("--batch needs a job list"));
    if (options.jobs == 0) options.jobs = std::max(1, QThread::idealThreadCount());
    // The defaults must make sense on their own.
    QList<QByteArray> check;
    for (const QString& argument : options.defaults)
        check << QFile::encodeName(argument);
    // A turntable takes its format from the output's name, a picture may have it from --format.
    const bool turntable = std::any_of(options.defaults.begin(), options.defaults.end(),
                                       [](const QString& argument) { return IsRenderOption(argument, "--turntable"); });
    if (!turntable) check << "--format=png";
    check << "--"
          << "check.kbq" << (turntable ? "check%04d.png" : "check.png");
    const RenderOptions parsed = ParseRenderOptions(check);
    if (parsed.action != RenderOptions::Action::Render)
        throw UsageError(QStringLiteral("--help and --version do not go with --batch"));
    return options;
}

// A worker's photos, kept for its next jobs: many rows share a back or a spine. A file is known
// by its path, size and time of change, so one replaced between jobs is read again.
class PhotoCache : public JobPhotos {
  public:
    TGLBMP* slotTexture(size_t slot, const QString& path, const TextureUse& use) override {
        // A photo decoded for a smaller picture is not enough for a larger one.
        const QString key = path.isEmpty() ? QStringLiteral("placeholder:%1").arg(slot)
                                           : QStringLiteral("%1|%2").arg(use.leastSide).arg(path);
        Entry& entry = lookUp(textures, key, path);
        if (!entry.loaded) {
            entry.picture = LoadJobPhoto(slot, path, use.leastSide);
            entry.loaded = true;
            if (entry.picture) {
                entry.picture->BuildTexture(use.withMipmaps);
                entry.picture->FreeData();
            }
        }
        // One kept from a row that sampled linearly gets its smaller levels from the drawing
        // when a smooth row shows it.
        return entry.picture.get();
    }

    const TGLBMP& wrapPicture(const QString& path) override {
        Entry& entry = lookUp(wraps, path, path);
        if (!entry.loaded) {
            entry.picture = LoadJobPhoto(0, path);
            entry.loaded = true;
        }
        return *entry.picture;
    }

  private:
    struct Entry {
        QString stamp;
        bool loaded = false;
        std::unique_ptr<TGLBMP> picture;
        quint64 used = 0;
    };

    // Enough for the photos of a few jobs; the one used longest ago goes first. A job's own photos
    // are always the newest, so none it uses goes while it runs.
    static constexpr size_t Kept = 12;

    Entry& lookUp(std::map<QString, Entry>& entries, const QString& key, const QString& path) {
        QString stamp;
        if (!path.isEmpty()) {
            const QFileInfo info(path);
            stamp = QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
        }
        auto found = entries.find(key);
        if (found != entries.end() && found->second.stamp != stamp) {
            entries.erase(found);
            found = entries.end();
        }
        if (found == entries.end()) {
            if (entries.size() >= Kept) {
                auto oldest = entries.begin();
                for (auto it = entries.begin(); it != entries.end(); ++it)
                    if (it->second.used < oldest->second.used) oldest = it;
                entries.erase(oldest);
            }
            found = entries.emplace(key, Entry{}).first;
            found->second.stamp = stamp;
        }
        found->second.used = ++clock;
        return found->second;
    }

    std::map<QString, Entry> textures, wraps;
    quint64 clock = 0;
};

struct JobResult {
    enum class Status { NotRun, Written, Skipped, Failed };
    Status status = Status::NotRun;
    double seconds = 0;
    QString message;
};

// Draws one job in the worker's context; the failure's message, or empty.
QString runJob(const BatchJob& job, OffscreenContext& context, PhotoCache& photos) {
    try {
        if (!job.problem.isEmpty()) return job.problem;
        PhaseTimer timer;
        Shot record = job.record;
        if (job.fromProject) {
            try {
                record = LoadProjectShot(job.options.projectPath);
                PrintPhotoNotes(LocateProjectPhotos(record, job.options.projectPath),
                                QStringLiteral("row %1: ").arg(job.row));
            } catch (const KubiqoError& error) {
                // Say which project, as a list names many.
                const QString message = error.message();
                throw RenderFailure{ExitProjectUnreadable, message.contains(job.options.projectPath)
                                                               ? message
                                                               : job.options.projectPath + ": " + message};
            }
        }
        if (job.background) record.BackgroundColor = *job.background;
        // A list often sorts its pictures into folders of their own.
        const QString folder = QFileInfo(job.outputPath).absolutePath();
        if (!QDir().mkpath(folder)) return QStringLiteral("Cannot create the folder ") + folder;
        RenderJobPicture(JobShot(record, job.options), job.options, context, photos, timer);
        return QString();
    } catch (const RenderFailure& failure) {
        return failure.message;
    } catch (const RenderLimitError& error) {
        return error.message;
    } catch (const KubiqoError& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    }
}

QByteArray readList(const QString& path) {
    QFile file;
    const bool opened = path == "-" ? file.open(stdin, QIODevice::ReadOnly)
                                    : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw BatchListError(QStringLiteral("cannot read the job list %1: %2").arg(path, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BatchListError(QStringLiteral("cannot read the job list %1: %2").arg(path, file.errorString()));
    return text;
}

const char* statusName(JobResult::Status status) {
    switch (status) {
    case JobResult::Status::Written:
        return "written";
    case JobResult::Status::Skipped:
        return "skipped";
    case JobResult::Status::Failed:
        return "failed";
    case JobResult::Status::NotRun:
        break;
    }
    return "not run";
}

// One CSV line a job, after a header.
bool writeReport(const QString& path, const std::vector<const BatchJob*>& jobs,
                 const std::vector<JobResult>& results) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray text = "output,status,seconds,message\n";
    for (size_t i = 0; i < jobs.size(); ++i)
        text += (CsvField(jobs[i]->outputPath) + ',' + statusName(results[i].status) + ',' +
                 QString::number(results[i].seconds, 'f', 3) + ',' + CsvField(results[i].message) + '\n')
                    .toUtf8();
    return file.write(text) == text.size() && file.flush() && file.commit();
}

} // namespace

// Mesa's software renderer draws every context with helper threads, a core each. Workers that
// fill the cores between them draw on their own threads instead (0 helpers): helpers of several
// workers only take turns on the same cores and wait for each other. Fewer workers than cores
// share the cores out. Read when the first context is made, so set before; a value the user
// gave stays.
void ShareRendererThreads(int workers) {
    if (qEnvironmentVariableIsSet("LP_NUM_THREADS")) return;
    const int cores = std::max(1, QThread::idealThreadCount());
    if (workers < 2) return;
    const int share = cores / workers;
    qputenv("LP_NUM_THREADS", QByteArray::number(share <= 1 ? 0 : share));
}

namespace {

// Every job asks for buffers of the same few sizes (photos, framebuffers, textures). The C
// library would map each anew and give it back at once, and every page of it would be faulted
// in and cleared again for the next job, the workers queueing for the process's address space
// as they do; kept in the heap instead, the next job finds them ready.
void keepJobMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

int runBatch(const BatchOptions& options) {
    QString folder = QStringLiteral(".");
    if (options.listPath != "-") folder = QFileInfo(options.listPath).absolutePath();
    std::vector<BatchJob> all = ParseBatchList(readList(options.listPath), folder, options.defaults);
    std::vector<const BatchJob*> jobs;
    for (size_t i = size_t(options.shardIndex); i < all.size(); i += size_t(options.shardCount))
        jobs.push_back(&all[i]);

    std::vector<JobResult> results(jobs.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> finished; // indexes of jobs that ended, in the order they ended
    // Room for all at once: a long batch's memory stays as it was after its first jobs.
    finished.reserve(jobs.size());
    size_t next = 0;
    int workersRunning = 0;
    QString contextProblem;

    const StopSignals stopSignals;
    const auto work = [&] {
        QString reason;
        std::unique_ptr<OffscreenContext> context = CreateSurfacelessContext(reason);
        if (!context) {
            const std::lock_guard<std::mutex> lock(mutex);
            contextProblem = "No OpenGL context: " + reason;
            --workersRunning;
            changed.notify_all();
            return;
        }
        {
            PhotoCache photos;
            for (;;) {
                size_t index;
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (StopRequested() || next >= jobs.size()) break;
                    index = next++;
                }
                const BatchJob& job = *jobs[index];
                JobResult result;
                QElapsedTimer clock;
                clock.start();
                if (options.skipExisting && job.problem.isEmpty() && QFileInfo::exists(job.outputPath)) {
                    result.status = JobResult::Status::Skipped;
                } else {
                    result.message = runJob(job, *context, photos);
                    result.status =
                        result.message.isEmpty() ? JobResult::Status::Written : JobResult::Status::Failed;
                }
                result.seconds = clock.nsecsElapsed() / 1e9;
                const std::lock_guard<std::mutex> lock(mutex);
                results[index] = result;
                finished.push_back(index);
                changed.notify_all();
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --workersRunning;
        changed.notify_all();
    };

    const int workerCount = std::max(1, std::min<int>(options.jobs, int(jobs.size())));
    BatchProgress progress(stderr, BatchProgress::styleFor(stderr, options.quiet), int(jobs.size()));
    std::vector<std::thread> workers;
    workersRunning = workerCount;
    ShareRendererThreads(workerCount);
    keepJobMemory();
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back(work);
    {
        size_t reported = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait_for(lock, std::chrono::milliseconds(200));
            for (; reported < finished.size(); ++reported) {
                const size_t index = finished[reported];
                const JobResult& result = results[index];
                const BatchJob& job = *jobs[index];
                if (result.status == JobResult::Status::Written)
                    progress.jobWritten(job.outputPath, result.seconds);
                else if (result.status == JobResult::Status::Skipped)
                    progress.jobSkipped(job.outputPath);
                else
                    progress.jobFailed(QStringLiteral("row %1: %2").arg(job.row).arg(result.message));
            }
            if (workersRunning == 0) break;
        }
    }
    for (std::thread& worker : workers)
        worker.join();

    const bool stopped = StopRequested() || !contextProblem.isEmpty();
    progress.finish(stopped && finished.size() < jobs.size());
    int status = progress.failed() > 0 ? ExitSomeFailed : ExitWritten;
    if (!options.reportPath.isEmpty() && !writeReport(options.reportPath, jobs, results)) {
        std::fprintf(stderr, "kubiqo-render: cannot write the report %s\n", qPrintable(options.reportPath));
        status = ExitNotWritten;
    }
    if (!contextProblem.isEmpty() && finished.empty()) {
        std::fprintf(stderr, "kubiqo-render: %s\n", qPrintable(contextProblem));
        return ExitNotWritten;
    }
    if (finished.size() < jobs.size() && status == ExitWritten) status = ExitSomeFailed;
    return status;
}

} // namespace

bool IsBatchCommand(const QList<QByteArray>& arguments) {
    for (const QByteArray& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--batch" || argument.startsWith("--batch=")) return true;
    }
    return false;
}

int RunBatch(const QList<QByteArray>& arguments, int& argc, char** argv) {
    BatchOptions options;
    try {
        options = parseBatchOptions(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kubiqo-render: %s\n", qPrintable(error.message));
        return ExitUsage;
    }
    const QCoreApplication app(argc, argv);
    // The scene's frame timer drives the window's redraws; offscreen it has nothing to do, and
    // on a worker thread (no event loop) it cannot start: that is no failure here.
    TMyTimer::setFailureReport([](const char*, const char*) {});
    try {
        return runBatch(options);
    } catch (const BatchListError& error) {
        std::fprintf(stderr, "kubiqo-render: %s\n", qPrintable(error.message));
        return ExitUsage;
    }
}

namespace {
// The columns a row sets its job's settings with, as words that fill lines of at most 80
// characters after a first line's start.
QString jobColumnsText(QString text) {
    QStringList columns;
    for (const ShotSetting& setting : ShotSettings())
        if (setting.column != QLatin1String("back")) columns << setting.column;
    int lineStart = int(text.lastIndexOf('\n')) + 1;
    for (int i = 0; i < columns.size(); ++i) {
        const QString word = columns[i] + (i + 1 < columns.size() ? "," : ".");
        if (text.size() - lineStart + 1 + word.size() > 80) {
            text += '\n';
            lineStart = int(text.size());
        } else {
            text += ' ';
        }
        text += word;
    }
    return text + '\n';
}
} // namespace

QString BatchUsageText() {
    return QStringLiteral(
               "Usage: kubiqo-render --batch JOBS.csv [batch options] [options]\n"
               "Draws every row of a job list (CSV with a header; \"-\" reads standard input).\n"
               "Columns: output, and either project (a .kbq) or the photos front, side, top, back\n"
               "with form (0..12 or its name) and the view values width, height, thickness, depth,\n") +
           jobColumnsText(
               QStringLiteral("side_angle, tilt, turn, eye, fog, background (#RRGGBB); and per job")) +
           QStringLiteral("The options above are the defaults of every row; relative paths start at the\n"
                          "list's folder.\n"
                          "\n"
                          "Batch options:\n"
                          "  --jobs N         draw N pictures at a time (default: one a core)\n"
                          "  --skip-existing  leave out jobs whose output exists (to resume a batch)\n"
                          "  --shard K/N      only every N-th job, starting with job K (0-based)\n"
                          "  --report FILE    write output,status,seconds,message for every job as CSV\n"
                          "  --quiet          print only failures\n"
                          "\n"
                          "Ctrl+C stops the batch once the pictures being drawn are written (a second\n"
                          "Ctrl+C at once). Exit status:\n"
                          "0 every job written or skipped; 6 some failed or were not run; 2 the list cannot\n"
                          "be read or its header is wrong; 1 no OpenGL context.\n");
}
