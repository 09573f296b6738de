// A sampling profile of this process, for the whole-game benchmarks: every half millisecond a
// timer stops the thread that started the profile (the game's), and the signal handler keeps the
// stack of return addresses while that thread is inside a game tick. The game runs its ticks back
// to back, so wall-clock samples of its thread stand for its time. Afterwards each sample goes to a
// subsystem by its function names (the innermost frame whose name a subsystem claims), read from
// the symbol tables of the loaded files, so the shares need no profiler outside the program.
//
//   CSamplingProfile profile;
//   profile.Start();   ... SetInTick(true) / SetInTick(false) around each tick ...   profile.Stop();
//   for (const auto& share : profile.Shares(aSubsystems)) ...
#pragma once

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

// A subsystem and the parts of demangled function names that mark its functions.
struct SSubsystem
{
    const char* pszName;
    std::vector<const char*> aNameParts;
};

struct SSubsystemShare
{
    std::string strName;
    int cSamples = 0;
    double fShare = 0.0; // of the samples taken inside ticks
};

class CSamplingProfile
{
public:
    static constexpr int c_cMaxFrames = 48;
    static constexpr int c_cMaxSamples = 1 << 20;
    static constexpr long c_nsPeriod = 500000;

    CSamplingProfile()
    {
        // The buffer's pages are touched only as samples arrive, so an idle profile costs no memory.
        m_pFrames = static_cast<void**>(mmap(nullptr, sizeof(void*) * c_cMaxFrames * c_cMaxSamples,
                                             PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        m_pcFrames = static_cast<uint8_t*>(
            mmap(nullptr, c_cMaxSamples, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~CSamplingProfile()
    {
        Stop();
        munmap(m_pFrames, sizeof(void*) * c_cMaxFrames * c_cMaxSamples);
        munmap(m_pcFrames, c_cMaxSamples);
    }
    CSamplingProfile(const CSamplingProfile&) = delete;
    CSamplingProfile& operator=(const CSamplingProfile&) = delete;

    void Start()
    {
        Clear();
        // The first backtrace loads the unwinder; inside the handler that would not be safe.
        void* apWarm[4];
        backtrace(apWarm, 4);
        s_pActive = this;
        m_tidMain = pid_t(syscall(SYS_gettid));
        struct sigaction sa = {};
        sa.sa_sigaction = &OnSignal;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGPROF, &sa, nullptr);
        sigevent ev = {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = SIGPROF;
        ev._sigev_un._tid = m_tidMain;
        if (timer_create(CLOCK_MONOTONIC, &ev, &m_timer) != 0)
        {
            s_pActive = nullptr;
            return;
        }
        const itimerspec spec = {{0, c_nsPeriod}, {0, c_nsPeriod}};
        timer_settime(m_timer, 0, &spec, nullptr);
        m_bRunning = true;
    }

    void Stop()
    {
        if (!m_bRunning)
            return;
        timer_delete(m_timer);
        // The handler stays: a signal already on its way finds no profile and returns, where the
        // default action would end the process.
        s_pActive = nullptr;
        m_bRunning = false;
    }

    void Clear()
    {
        m_cSamples.store(0);
        m_cSamplesOutsideTicks.store(0);
        m_cDropped.store(0);
    }

    // Called by the main thread as a tick begins and ends.
    void SetInTick(bool bInTick) { m_bInTick.store(bInTick, std::memory_order_relaxed); }

    int CountSamplesInTicks() const { return std::min(m_cSamples.load(), c_cMaxSamples); }
    int CountSamplesOutsideTicks() const { return m_cSamplesOutsideTicks.load(); }

    // The share of the tick samples each subsystem claims, in the order given, then "other".
    // The functions that most often stood innermost, in all samples and in unclaimed ones, go to
    // paTop and paOtherTop, most sampled first.
    std::vector<SSubsystemShare> Shares(const std::vector<SSubsystem>& aSubsystems,
                                        std::vector<std::pair<std::string, int>>* paTop = nullptr,
                                        std::vector<std::pair<std::string, int>>* paOtherTop = nullptr)
    {
        LoadSymbols();
        std::vector<SSubsystemShare> aShares(aSubsystems.size() + 1);
        for (size_t i = 0; i < aSubsystems.size(); ++i)
            aShares[i].strName = aSubsystems[i].pszName;
        aShares.back().strName = "other";
        std::map<std::string, int> counts, otherCounts;
        const int cSamples = CountSamplesInTicks();
        for (int iSample = 0; iSample < cSamples; ++iSample)
        {
            int iClaimed = int(aSubsystems.size());
            const std::string* pInnermost = nullptr;
            for (int iFrame = 0; iFrame < m_pcFrames[iSample] && iClaimed == int(aSubsystems.size()); ++iFrame)
            {
                // Return addresses point past their call: one byte back lies inside the caller.
                const uintptr_t pc = uintptr_t(m_pFrames[size_t(iSample) * c_cMaxFrames + size_t(iFrame)]) -
                                     (iFrame == 0 ? 0 : 1);
                const SSymbol* pSymbol = FindSymbol(pc);
                if (!pSymbol)
                    continue;
                if (!pInnermost)
                    pInnermost = &pSymbol->strName;
                if (pSymbol->iSubsystem == -2)
                    pSymbol->iSubsystem = Classify(pSymbol->strName, aSubsystems);
                if (pSymbol->iSubsystem >= 0)
                    iClaimed = pSymbol->iSubsystem;
            }
            ++aShares[size_t(iClaimed)].cSamples;
            if (pInnermost)
                ++counts[*pInnermost];
            if (iClaimed == int(aSubsystems.size()) && pInnermost)
                ++otherCounts[*pInnermost];
        }
        for (SSubsystemShare& share : aShares)
            share.fShare = cSamples > 0 ? double(share.cSamples) / double(cSamples) : 0.0;
        SortedCounts(counts, paTop);
        SortedCounts(otherCounts, paOtherTop);
        return aShares;
    }

private:
    struct SSymbol
    {
        uintptr_t nStart;
        uintptr_t nSize;
        std::string strName;
        mutable int iSubsystem = -2; // -2 not yet asked, -1 none
    };

    static void OnSignal(int, siginfo_t*, void* pContext)
    {
        CSamplingProfile* p = s_pActive;
        if (!p)
            return;
        const int nErrno = errno;
        if (!p->m_bInTick.load(std::memory_order_relaxed) || pid_t(syscall(SYS_gettid)) != p->m_tidMain)
        {
            p->m_cSamplesOutsideTicks.fetch_add(1, std::memory_order_relaxed);
            errno = nErrno;
            return;
        }
        const int iSample = p->m_cSamples.fetch_add(1, std::memory_order_relaxed);
        if (iSample >= c_cMaxSamples)
        {
            p->m_cDropped.fetch_add(1, std::memory_order_relaxed);
            errno = nErrno;
            return;
        }
        void* apFrames[c_cMaxFrames + 8];
        const int cFrames = backtrace(apFrames, c_cMaxFrames + 8);
        // The stack begins in this handler and the signal frame: it is kept from the interrupted
        // instruction on.
        const auto* pUc = static_cast<const ucontext_t*>(pContext);
        void* const pInterrupted = reinterpret_cast<void*>(pUc->uc_mcontext.gregs[REG_RIP]);
        int iFirst = 0;
        while (iFirst < cFrames && apFrames[iFirst] != pInterrupted)
            ++iFirst;
        void** ppOut = p->m_pFrames + size_t(iSample) * c_cMaxFrames;
        int cOut = 0;
        ppOut[cOut++] = pInterrupted;
        for (int i = iFirst + 1; i < cFrames && cOut < c_cMaxFrames; ++i)
            ppOut[cOut++] = apFrames[i];
        p->m_pcFrames[iSample] = uint8_t(cOut);
        errno = nErrno;
    }

    static void SortedCounts(const std::map<std::string, int>& counts, std::vector<std::pair<std::string, int>>* pa)
    {
        if (!pa)
            return;
        pa->assign(counts.begin(), counts.end());
        std::stable_sort(pa->begin(), pa->end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    }

    static int Classify(const std::string& strName, const std::vector<SSubsystem>& aSubsystems)
    {
        for (size_t i = 0; i < aSubsystems.size(); ++i)
            for (const char* pszPart : aSubsystems[i].aNameParts)
                if (strName.find(pszPart) != std::string::npos)
                    return int(i);
        return -1;
    }

    const SSymbol* FindSymbol(uintptr_t pc) const
    {
        auto it = std::upper_bound(m_aSymbols.begin(), m_aSymbols.end(), pc,
                                   [](uintptr_t n, const SSymbol& s) { return n < s.nStart; });
        if (it == m_aSymbols.begin())
            return nullptr;
        --it;
        return it->nSize == 0 || pc < it->nStart + it->nSize ? &*it : nullptr;
    }

    // The function symbols of every loaded file, from its full symbol table where it kept one.
    void LoadSymbols()
    {
        if (!m_aSymbols.empty())
            return;
        dl_iterate_phdr(
            [](dl_phdr_info* pInfo, size_t, void* pData)
            {
                std::string strPath = pInfo->dlpi_name && *pInfo->dlpi_name ? pInfo->dlpi_name : "/proc/self/exe";
                static_cast<CSamplingProfile*>(pData)->LoadSymbolsOf(strPath, pInfo->dlpi_addr);
                return 0;
            },
            this);
        std::sort(m_aSymbols.begin(), m_aSymbols.end(),
                  [](const SSymbol& a, const SSymbol& b) { return a.nStart < b.nStart; });
    }

    void LoadSymbolsOf(const std::string& strPath, uintptr_t nBase)
    {
        const int fd = open(strPath.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        struct stat st = {};
        if (fstat(fd, &st) != 0 || size_t(st.st_size) < sizeof(Elf64_Ehdr))
        {
            close(fd);
            return;
        }
        const size_t cb = size_t(st.st_size);
        void* pMap = mmap(nullptr, cb, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (pMap == MAP_FAILED)
            return;
        const auto* pBytes = static_cast<const uint8_t*>(pMap);
        const auto* pHeader = reinterpret_cast<const Elf64_Ehdr*>(pBytes);
        if (std::memcmp(pHeader->e_ident, ELFMAG, SELFMAG) != 0 || pHeader->e_ident[EI_CLASS] != ELFCLASS64 ||
            pHeader->e_shoff + size_t(pHeader->e_shnum) * sizeof(Elf64_Shdr) > cb)
        {
            munmap(pMap, cb);
            return;
        }
        const auto* aSections = reinterpret_cast<const Elf64_Shdr*>(pBytes + pHeader->e_shoff);
        for (uint32_t nType : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)})
        {
            bool bFound = false;
            for (int i = 0; i < pHeader->e_shnum; ++i)
            {
                const Elf64_Shdr& sec = aSections[i];
                if (sec.sh_type != nType || sec.sh_link >= pHeader->e_shnum)
                    continue;
                const Elf64_Shdr& strings = aSections[sec.sh_link];
                if (sec.sh_offset + sec.sh_size > cb || strings.sh_offset + strings.sh_size > cb)
                    continue;
                bFound = true;
                const auto* aSyms = reinterpret_cast<const Elf64_Sym*>(pBytes + sec.sh_offset);
                const size_t cSyms = sec.sh_size / sizeof(Elf64_Sym);
                const char* pszStrings = reinterpret_cast<const char*>(pBytes + strings.sh_offset);
                for (size_t k = 0; k < cSyms; ++k)
                {
                    const Elf64_Sym& sym = aSyms[k];
                    if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= strings.sh_size)
                        continue;
                    m_aSymbols.push_back({nBase + sym.st_value, sym.st_size, Demangled(pszStrings + sym.st_name)});
                }
            }
            if (bFound)
                break;
        }
        munmap(pMap, cb);
    }

    static std::string Demangled(const char* pszName)
    {
        int nStatus = 0;
        char* psz = abi::__cxa_demangle(pszName, nullptr, nullptr, &nStatus);
        std::string str = nStatus == 0 && psz ? psz : pszName;
        std::free(psz);
        return str;
    }

    static inline CSamplingProfile* s_pActive = nullptr;

    void** m_pFrames = nullptr;
    uint8_t* m_pcFrames = nullptr;
    std::atomic<int> m_cSamples{0};
    std::atomic<int> m_cSamplesOutsideTicks{0};
    std::atomic<int> m_cDropped{0};
    std::atomic<bool> m_bInTick{false};
    pid_t m_tidMain = 0;
    bool m_bRunning = false;
    timer_t m_timer = {};
    std::vector<SSymbol> m_aSymbols;
};
