// VoucherServer: the keeper's socket for barriers (IndexVoucher.h states the scheme). It
// listens on <data>/bekit/indexd.sock, a sequenced-packet socket, so that a request and its
// answer are one message each; it takes connections of this user only (the directory is
// closed to others already) and answers each request through the keeper's loop.
//
// Memory: one descriptor per connected reader; a reader that sends nothing costs nothing
// else. At most kMaxClients are kept, the oldest dropped first.
//
// Thread contract: the keeper's loop alone.
#pragma once

#include <functional>
#include <poll.h>
#include <string>
#include <vector>

#include <SupportDefs.h>

class VoucherServer {
public:
	static constexpr size_t kMaxClients = 256;

	VoucherServer() = default;
	~VoucherServer();
	VoucherServer(const VoucherServer&) = delete;
	VoucherServer& operator=(const VoucherServer&) = delete;

	// Binds the socket in `dataDir` (the caller holds the keeper's lock, so a socket file
	// left there by a keeper that ended is this keeper's to replace).
	status_t Open(const std::string& dataDir);
	// Appends the descriptors to wait on; Handle takes the same ones back, `fds` pointing at
	// the first appended.
	void AddTo(std::vector<struct pollfd>* fds) const;
	using Answerer = std::function<std::string(const std::string& request)>;
	void Handle(const struct pollfd* fds, const Answerer& answer);

private:
	int fListen = -1;
	std::string fPath;
	std::vector<int> fClients;
};
