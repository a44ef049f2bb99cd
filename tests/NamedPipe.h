#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace testing_support
{
    // A named pipe that holds the given bytes. It has a writer from the start, so
    // opening it never waits, and the writer lets go after a while, so a reader that
    // waits for the end of the stream gets it rather than hanging the test.
    class NamedPipe
    {
    public:
        NamedPipe (const juce::File& pathToUse, const juce::MemoryBlock& content, int releaseAfterMs = 2000)
            : path (pathToUse)
        {
            const auto name = path.getFullPathName().toStdString();

            if (::mkfifo (name.c_str(), 0600) != 0)
                return;

            // Read and write, so the open itself does not wait for a reader.
            writer = ::open (name.c_str(), O_RDWR | O_NONBLOCK);

            if (writer >= 0)
                ready = ::write (writer, content.getData(), content.getSize()) == static_cast<ssize_t> (content.getSize());

            watchdog = std::thread ([this, releaseAfterMs]
                                    { closeWriterAfter (releaseAfterMs); });
        }

        NamedPipe (const juce::File& pathToUse, const char* text)
            : NamedPipe (pathToUse, juce::MemoryBlock (text, std::strlen (text)))
        {
        }

        ~NamedPipe()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                isReleased = true;
            }

            released.notify_all();

            if (watchdog.joinable())
                watchdog.join();

            path.deleteFile();
        }

        // False when the pipe could not be made or filled.
        bool isReady() const { return ready; }

    private:
        void closeWriterAfter (int milliseconds)
        {
            std::unique_lock<std::mutex> lock (mutex);
            released.wait_for (lock, std::chrono::milliseconds (milliseconds), [this]
                               { return isReleased; });

            if (writer >= 0)
                ::close (writer);
        }

        juce::File path;
        int writer = -1;
        bool ready = false;
        std::mutex mutex;
        std::condition_variable released;
        bool isReleased = false;
        std::thread watchdog;

        JUCE_DECLARE_NON_COPYABLE (NamedPipe)
    };
} // namespace testing_support
