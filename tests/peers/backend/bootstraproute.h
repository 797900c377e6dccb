#pragma once

class BackendPeer;

// POST "/bootstrap" on every host: each section asked for is answered with
// what the peer's own route for that call answers on the same host (status
// and body), so a test that changes a route changes its section too. A fault
// on "POST /bootstrap" (404, a hang, a reset) stands for a server without the
// route or one that does not answer.
void installBootstrapRoutes(BackendPeer &peer);
