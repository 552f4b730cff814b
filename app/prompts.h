#pragma once

// The prompt that image generators write into the pictures they make: PNG
// text chunks ("parameters" as plain text or JSON, "prompt" and "workflow" as
// node graphs in JSON, other JSON settings, XMP) and, in JPEG and WebP, the
// EXIF UserComment, the node graphs some tools put in EXIF tags, or XMP. Read
// without decoding a single pixel, so it costs a few small reads per file.
// A prompt is given only when it is sure: the user pastes it into the shot
// and believes it, so a wrong text is worse than none. Anything damaged or
// hostile (too long, not text, nested too deep) is passed over as if the
// picture held no prompt.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

struct PicturePrompt
{
    QString positive;
    QString negative;
    // The generator's settings line (steps, sampler, seed ...), when given.
    QString settings;

    bool empty() const { return positive.isEmpty(); }
};

// The longest chunk read for a prompt; node graphs are the largest, and no
// real one comes near this.
inline constexpr qsizetype PROMPT_CHUNK_LIMIT = 4 << 20;
// The deepest nesting of a node graph that is read; real ones need about six.
inline constexpr int PROMPT_JSON_DEPTH = 64;

// The prompt in a picture file; empty when it holds none or cannot be read.
// Safe on any thread.
PicturePrompt read_prompt(const QString& path);
// "parameters" text: the prompt, a "Negative prompt:" line and a settings line;
// or settings written as a JSON object, whose prompt field is taken (the
// object itself never is).
PicturePrompt prompt_from_parameters(const QString& text);
// A node graph as a generator runs it ("prompt") or as its editor shows it
// ("workflow"): the text of the encoders feeding the positive and negative
// inputs of the first pass's sampler, followed through the common string
// nodes. Empty when the positive text cannot be followed; the negative text
// is never given as the prompt.
PicturePrompt prompt_from_graph(const QByteArray& json);
PicturePrompt prompt_from_workflow(const QByteArray& json);
// The text of the UserComment in a block of EXIF data (a TIFF structure);
// empty when there is none.
QString exif_user_comment(const QByteArray& tiff);

// Reads prompts on a thread of its own, once per version of a file (its size
// and time), and keeps what it read. The interface thread asks and is told
// when a reading is done.
class PromptHub : public QObject
{
    Q_OBJECT

public:
    explicit PromptHub(QObject* parent = nullptr);
    ~PromptHub() override;

    // The prompt of the file as it is now, when it has been read (empty when
    // it holds none); nothing while it is being read, which this starts.
    std::optional<PicturePrompt> get(const QString& path);
    // Waits until every reading is done and delivered; false on time-out.
    bool wait_idle(int msecs = 15000);
    // How many times a file was read, for the tests of "once per version".
    int reads() const { return reads_; }

signals:
    void ready(const QString& path);

private:
    struct Version
    {
        qint64 size = -1;
        qint64 modified = 0;
        bool operator==(const Version& other) const = default;
    };
    struct Entry
    {
        Version version;
        bool reading = false;
        PicturePrompt prompt;
    };
    void _done(const QString& path, Version version, const PicturePrompt& prompt);

    QHash<QString, Entry> entries_;
    QThreadPool pool_;
    int reads_ = 0;
};
