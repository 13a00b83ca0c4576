// A growable array of plain values, for the columns of a log (times, weights,
// the digital traces' changes, the envelopes). A column lives in memory until
// the columns of all logs together would pass a memory budget (a quarter of
// the machine's memory by default). The column whose growth would pass it
// moves into a file of its own in the spill folder, mapped into memory: the
// system then keeps in memory only the pages being read or written and puts
// the rest on disk, so a log longer than memory can hold is still logged,
// drawn, saved and exported. The file's disk space is allocated before it is
// used, so a full disk shows as a failed growth (the column then stays in
// memory), never as a write into a hole. The file goes with the column; on
// Linux it has no name once open, so a crash leaves nothing behind.
#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

class QFile;

class ColumnStorage
{
public:
    // Where mapped columns' files are made; the system's temporary folder
    // when empty. The folder is made when first needed.
    static void SetFolder(const QString &Folder);
    static QString Folder();
    // The bytes all columns may take in memory before a growing one moves to
    // a file; a negative value restores the default.
    static void SetMemoryBudget(qint64 Bytes);
    static qint64 MemoryBudget();
    // Bytes all columns take now, in memory and in mapped files (capacity).
    static qint64 HeapBytes();
    static qint64 MappedBytes();

    // Whether this column is in a mapped file.
    bool Mapped() const { return m_file != nullptr; }

protected:
    ColumnStorage() = default;
    ~ColumnStorage();
    ColumnStorage(const ColumnStorage &) = delete;
    ColumnStorage &operator=(const ColumnStorage &) = delete;
    void Swap(ColumnStorage &Other) noexcept;

    // Makes room for at least Bytes, keeping the first Used bytes: exactly
    // Bytes for a reservation, more for an append so that appends cost
    // little on average. Throws std::bad_alloc when neither memory nor a
    // file can give the room.
    void Grow(qint64 Bytes, qint64 Used, bool ForAppend);
    void Free();

    char *m_data = nullptr;
    qint64 m_capacity = 0; // bytes

private:
    bool GrowInMemory(qint64 Bytes, qint64 Used);
    bool GrowMapped(qint64 Bytes, qint64 Used);

    std::unique_ptr<QFile> m_file;
};

template<class T>
class RowColumn : public ColumnStorage
{
    static_assert(std::is_trivially_copyable_v<T>, "a column holds plain values");

public:
    RowColumn() = default;
    RowColumn(const RowColumn &Other) { Assign(Other); }
    RowColumn(RowColumn &&Other) noexcept { SwapWith(Other); }
    RowColumn &operator=(const RowColumn &Other)
    {
        if (this != &Other)
            Assign(Other);
        return *this;
    }
    RowColumn &operator=(RowColumn &&Other) noexcept
    {
        RowColumn taken(std::move(Other));
        SwapWith(taken);
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return size_t(m_capacity) / sizeof(T); }
    T *data() { return reinterpret_cast<T *>(m_data); }
    const T *data() const { return reinterpret_cast<const T *>(m_data); }
    T *begin() { return data(); }
    T *end() { return data() + m_size; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + m_size; }
    T &operator[](size_t I) { return data()[I]; }
    const T &operator[](size_t I) const { return data()[I]; }
    T &back() { return data()[m_size - 1]; }
    const T &back() const { return data()[m_size - 1]; }

    void push_back(const T &V)
    {
        if (m_size == capacity()) {
            const T copy = V; // V may be in this column
            Grow(qint64((m_size + 1) * sizeof(T)), qint64(m_size * sizeof(T)), true);
            data()[m_size++] = copy;
            return;
        }
        data()[m_size++] = V;
    }
    void pop_back() { --m_size; }
    void clear() { m_size = 0; }
    void reserve(size_t N)
    {
        if (N > capacity())
            Grow(qint64(N * sizeof(T)), qint64(m_size * sizeof(T)), false);
    }
    // Empties the column and gives its memory or file back.
    void Release()
    {
        Free();
        m_size = 0;
    }

    qint64 MemoryBytes() const { return m_capacity; }
    operator std::span<const T>() const { return {data(), m_size}; }
    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const RowColumn &A, const RowColumn &B)
    {
        return std::equal(A.begin(), A.end(), B.begin(), B.end());
    }
    friend bool operator==(const RowColumn &A, const std::vector<T> &B)
    {
        return std::equal(A.begin(), A.end(), B.begin(), B.end());
    }

private:
    void Assign(const RowColumn &Other)
    {
        m_size = 0;
        reserve(Other.m_size);
        if (Other.m_size)
            std::memcpy(m_data, Other.m_data, Other.m_size * sizeof(T));
        m_size = Other.m_size;
    }
    void SwapWith(RowColumn &Other) noexcept
    {
        Swap(Other);
        std::swap(m_size, Other.m_size);
    }

    size_t m_size = 0;
};
