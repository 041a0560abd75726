#pragma once

// Whether the current thread's request came through the newer server's front, which serves the program
// tree's nodes of the newer server's own screens; the front sets it around the requests it hands on.
bool ThroughNewerServer();

class TNewerServerScope
{
public:
    TNewerServerScope();
    ~TNewerServerScope();
    TNewerServerScope(const TNewerServerScope &) = delete;
    TNewerServerScope &operator=(const TNewerServerScope &) = delete;

private:
    bool previous;
};
