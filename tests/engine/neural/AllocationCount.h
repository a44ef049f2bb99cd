#pragma once

namespace allocation_count
{
    /** How many times the calling thread has asked operator new for memory so far. */
    long onThisThread () noexcept;
}
