#pragma once

#include "apiclient.h"
#include "catalogue.h"

// The plan catalogue.
class ProductApi
{
public:
    explicit ProductApi(ApiClient &client) : m_client(client) {}

    // Sent with an empty object as its body.
    QCoro::Task<ApiResponse<ProductList>> getProducts();

private:
    ApiClient &m_client;
};
