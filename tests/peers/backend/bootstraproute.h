#pragma once

class BackendPeer;

// POST "/bootstrap" on every host: each section asked for is answered with
// what the peer's own route for that call answers on the same host (status
// and body), so a test that changes a route changes its section too. A fault
// on "POST /bootstrap" (404, a hang, a reset) stands for a server without the
// route or one that does not answer. Also the key route of the backend's own
// name, so a run against the endpoint override verifies.
void installBootstrapRoutes(BackendPeer &peer);
