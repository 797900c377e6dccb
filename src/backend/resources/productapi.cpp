/*
 * Fetches the plan catalogue from a public path, so it works before anyone has signed in.
 */
#include "productapi.h"

QCoro::Task<ApiResponse<ProductList>> ProductApi::getProducts()
{
    RequestOptions o;
    o.body = Json::object();
    return m_client.request<ProductList>(QStringLiteral("/public/product"), &ProductList::fromJson,
                                         QStringLiteral("POST"), std::move(o));
}
